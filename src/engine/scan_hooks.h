// The hooks a run gives its trees: the selection filter, progress into the
// run's found counters (and its stop request back), and scan errors into
// the run's log.
#pragma once

class bvxBrevanolithEngineForWorker;
class bvxDirectory;

void SetSourceHooks(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run);
void SetTargetHooks(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run);
