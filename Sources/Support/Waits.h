#pragma once
// How long the program waits for other parts of the desktop, in milliseconds, in one place, since
// each of these waits is sized against the others.
//
// A busy application answers late twice over: it takes the keys the program types into it late,
// and it reads its own text late (or not at all within the messaging time-out). The program meets
// both with these waits, the shortest first:
//
//   snapshotRetryMs   a snapshot of a field that does not show yet what the program typed into it
//                     (or that could not be read at all) is taken again after this long;
//   tapReplayAfterMs  a key the tap holds back waits at most this long for the main thread's
//                     answer, then goes to the application as if nothing had held it, also when
//                     the main thread has begun to answer (every key of the session waits behind
//                     it): the handlers answer from what they know and do slow work, such as the
//                     read before a fix is applied, after the answer;
//   typedArrivalMs    the typing window: for this long after the program last typed into a field,
//                     snapshots that show the field before (or partway through) that typing, or
//                     that fail, are taken for keys still on their way rather than for the field;
//                     every snapshotRetryMs a new one is taken, so at most
//                     typedArrivalMs / snapshotRetryMs of them per typing;
//   busRecheckMs,     a field whose read went unanswered on the accessibility bus is asked again
//   busRecheckForMs   every busRecheckMs for up to busRecheckForMs, and a change is announced once
//                     it answers: this outlasts the typing window, so a field that answers only
//                     after the program stopped retrying is still read again.
//
// The typing window is longer than the tap's give-up time: while the main thread stalls, no retry
// runs either, and a stall the tap still puts up with must not use up the window before the first
// snapshot after it has been read.
#include <cstdint>

namespace moxly::Waits {

inline constexpr int64_t snapshotRetryMs = 20;
inline constexpr int tapReplayAfterMs = 1000;
inline constexpr int64_t typedArrivalMs = 3000;
inline constexpr int busRecheckMs = 150;
inline constexpr int busRecheckForMs = 10000;

static_assert(snapshotRetryMs < tapReplayAfterMs && tapReplayAfterMs < typedArrivalMs &&
              typedArrivalMs < busRecheckForMs);

} // namespace moxly::Waits
