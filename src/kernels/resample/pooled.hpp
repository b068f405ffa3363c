// How the pooled resampling functions spread their tasks: slices of the task range go to the
// worker pool one after another, and between slices the caller's `poll` runs on the calling
// thread (the bindings check for a pending interrupt there, so a huge request can be stopped).
// Every task derives its own stream from (base seed, task index), so neither the slicing nor
// the pool's split changes a result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>

#include "platform/pool.hpp"

namespace quarnel::resample {

// Called between slices; it may throw to abandon the call.
using Poll = std::function<void()>;

// body(begin, end) for pieces of [0, count); `cost` is the work of one task (e.g. its number
// of draws), used to keep each slice near a few tens of milliseconds.
template <class Body>
void pooled(std::size_t count, std::size_t cost, const Poll& poll, Body&& body) {
    constexpr std::size_t kSliceWork = std::size_t{1} << 24;
    const std::size_t slice = std::max<std::size_t>(64, kSliceWork / std::max<std::size_t>(cost, 1));
    for (std::size_t first = 0; first < count;) {
        const std::size_t len = std::min(slice, count - first);
        pool::parallel_for(len, [&](std::size_t b, std::size_t e) { body(first + b, first + e); });
        first += len;
        if (poll && first < count) poll();
    }
}

}  // namespace quarnel::resample
