// The texts a run shows on the terminal: the question's buttons and captions
// (the same as the question dialog's) and the progress line.
#pragma once

// Captions of the question buttons, by answer bit; "&" marks the key.
inline constexpr char16_t kConsoleButtonOk[] = u"&OK";
inline constexpr char16_t kConsoleButtonCancel[] = u"&Cancel";
inline constexpr char16_t kConsoleButtonSkip[] = u"&Skip";
inline constexpr char16_t kConsoleButtonSkipIgnore[] = u"Skip && &Ignore Further Warnings";
inline constexpr char16_t kConsoleButtonRetry[] = u"&Retry";
inline constexpr char16_t kConsoleButtonYes[] = u"&Yes";
inline constexpr char16_t kConsoleButtonYesAll[] = u"Yes for All";
inline constexpr char16_t kConsoleButtonNo[] = u"&No";
inline constexpr char16_t kConsoleButtonNoAll[] = u"No for All";
inline constexpr char16_t kConsoleButtonCancelCopy[] = u"Cancel Copy";
inline constexpr char16_t kConsoleButtonOkIgnore[] = u"OK && Ignore";
inline constexpr char16_t kConsoleButtonOkIgnoreAll[] = u"OK && Ignore Further Warnings";

// Question captions by level.
inline constexpr char16_t kTextInformationCaption[] = u"Info - Brevanolith";
inline constexpr char16_t kTextDebugCaption[] = u"Debug - Brevanolith";
inline constexpr char16_t kTextWarningCaption[] = u"Warning - Brevanolith";
inline constexpr char16_t kTextErrorCaption[] = u"Error - Brevanolith";

// The log-in to a network folder.
inline constexpr char16_t kConsoleLoginTitle[] = u"Network Password";
inline constexpr char16_t kConsoleLoginText[] = u"Please log in to the network folder %1!s!";
inline constexpr char16_t kConsoleLoginUser[] = u"User (empty to cancel): ";
inline constexpr char16_t kConsoleLoginPassword[] = u"Password: ";

// The progress line and the end of a run.
inline constexpr char16_t kConsoleAnswerPrompt[] = u"Answer (1-%1!d!): ";
inline constexpr char16_t kConsoleAnswerAgain[] =
    u"Please type one of the numbers 1 to %1!d!, or the letter in brackets.\n";
inline constexpr char16_t kConsoleScanning[] =
    u"source %1!s! files (%2!s!), target %3!s! files (%4!s!)";
inline constexpr char16_t kConsoleCounting[] = u"%1!s!/%2!s! source files compared";
inline constexpr char16_t kConsolePercent[] = u"%1!d!%%  ";
inline constexpr char16_t kConsoleCopying[] = u"%1!s!/%2!s! files, %3!s!/%4!s! bytes";
inline constexpr char16_t kConsoleRate[] = u"%1!s!/s, %2!s! left";
inline constexpr char16_t kConsoleStopRequested[] =
    u"Stopping... (interrupt again to quit at once, without the end of the log)\n";
// Why a run was stopped by a signal, for its log.
inline constexpr char16_t kConsoleStoppedByInterrupt[] = u"Ctrl+C was pressed (SIGINT).";
inline constexpr char16_t kConsoleStoppedByTerminate[] =
    u"the program was asked to end (SIGTERM), as at a shutdown.";
inline constexpr char16_t kConsoleStoppedByHangUp[] =
    u"the terminal or the connection it ran in was closed (SIGHUP).";
inline constexpr char16_t kConsoleStoppedByQuit[] = u"a quit signal arrived (SIGQUIT).";
inline constexpr char16_t kConsoleLogFile[] = u"Log file: %1!s!\n";
inline constexpr char16_t kConsoleSeeTheLog[] = u"See the log %1!s!\n";
inline constexpr char16_t kConsoleStoppedBecause[] = u"Stopped: %1!s!";
inline constexpr char16_t kConsoleFinishedWithErrors[] =
    u"Finished with errors: %1!s! error(s) were logged.";
