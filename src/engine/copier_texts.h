// The texts the file copier logs and asks, by their numbers.
#pragma once

#include "log/texts.h"

// Texts the log already holds are the log's own.

using log_texts::kText2226;
using log_texts::kText2227;
using log_texts::kText2231;
using log_texts::kText2232;
using log_texts::kText2233;
using log_texts::kText2237;
using log_texts::kText2240;
using log_texts::kText2242;
using log_texts::kText2243;
using log_texts::kText2258;
using log_texts::kText2263;
using log_texts::kText2271;
using log_texts::kText2277;
using log_texts::kText2278;
using log_texts::kText2279;
using log_texts::kText2280;
using log_texts::kText2281;
using log_texts::kText2282;
using log_texts::kText2283;
using log_texts::kText2284;
using log_texts::kText2285;
using log_texts::kText2286;
using log_texts::kText2287;
using log_texts::kText2291;
using log_texts::kText2292;
using log_texts::kText2294;
using log_texts::kText2316;
using log_texts::kText2317;
using log_texts::kText2327;
using log_texts::kText2328;
using log_texts::kText2338;
using log_texts::kText2343;
using log_texts::kText2362;
using log_texts::kText2363;
using log_texts::kText2364;
using log_texts::kText2384;
using log_texts::kText2385;
using log_texts::kText2392;
using log_texts::kText2397;
// A target the user wanted to be asked about, kept because nobody could answer.
inline constexpr char16_t kText2851[] =
    u"Nobody answered the question, so the target file was kept and the source file was not "
    u"copied.\n";
// A source entry that is no file and cannot be made again on the target.
inline constexpr char16_t kText2853[] =
    u"Skipped a socket, named pipe or device that cannot be copied to the target (%1!d!): "
    u"%2!s!";
// Security brought up to date without copying the data again, and why.
inline constexpr char16_t kText2854[] = u"Updated the target file's security: %1!s!.";
inline constexpr char16_t kText2854Owner[] = u"its owner or group differed from the source's";
inline constexpr char16_t kText2854Permissions[] = u"its permissions differed from the source's";
inline constexpr char16_t kText2854AccessList[] = u"its access list differed from the source's";
inline constexpr char16_t kText2855[] =
    u"Couldn't update the target file's security (%1!d!):  %2!s!";
inline constexpr char16_t kText2856[] =
    u"Couldn't update the target folder's security (%1!d!):  %2!s!";
inline constexpr char16_t kText2857[] =
    u"The source file was replaced since it was scanned (a link or another file stands in its "
    u"place now), so it is not copied in this run.";
inline constexpr char16_t kText2433[] = u"Couldn't write the target Sparse file (%1!d!):  %2!s!";
using log_texts::kText2434;
using log_texts::kText2439;
using log_texts::kText2529;
using log_texts::kText2530;
using log_texts::kText2794;
using log_texts::kText2796;
