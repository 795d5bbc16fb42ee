// The scrub of a backup: every file in the target folder read again and its
// hash compared with the index of copies (platform/content_index.h), so that
// damage is found before the day of a restore.
//
// A file is whole when its size, time and hash are those it was copied
// with; damaged when its size and time are, but its contents are not (the
// disk changed it: nobody who edits a file keeps its time); changed outside
// the program when its size or time is not (someone edited or replaced it);
// missing when the index has it and the folder does not. A file the index
// does not know (copied before the index was kept, or by a run killed before
// it committed) gets its hash recorded now.
//
// Two threads read the files side by side while the run's thread compares
// and writes the index; the files are handled in the order of the tree, a
// bounded number ahead, so that memory stays that of the target's tree.
//
// A damaged file is marked, where the user agrees or asked for it
// unattended, by setting its modification time a day back: the next
// backup's comparison then finds its source newer and copies it again over
// it, and the index expects the old hash until then (so a scrub in between
// still reports the file as damaged). A scrub never deletes nor rewrites a
// file of the backup: a damaged copy may still be the only one there is.
#pragma once

class bvxBrevanolithEngineForWorker;

// Scrubs the backup in the run's profile's target folder; repairs without
// asking when the profile says so (scrubRepair). Finishes the run with
// kExitScrubFoundProblems when the backup is not as the program wrote it.
void ScrubBackup(bvxBrevanolithEngineForWorker& run);
