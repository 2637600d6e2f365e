// Outcome: how an operation, or a step of one, ends, for the driver to act on. Failures travel as
// values up to the driver, which is the one place where a run ends; only a failed untested I/O
// operation unwinds instead (session::FatalEnd).
#ifndef ZAVO_SESSION_OUTCOME_H_
#define ZAVO_SESSION_OUTCOME_H_

namespace zavo::session {

enum class [[nodiscard]] Outcome{
    // The step is done, and the run goes on; a failure it reported has set ExitLevel to 1.
    kGoOn,
    // The run ends now: temporary files removed, the exit-code line, exit code ExitLevel.
    kFinishRun,
    // The run ends now with exit code 1, without clean-up or exit-code line (the purge engine's
    // positioning and date failures).
    kEndAtOnce,
};

}  // namespace zavo::session

#endif  // ZAVO_SESSION_OUTCOME_H_
