#pragma once

namespace oq::ms {

// Base line lengths of the delay networks, in milliseconds.
inline constexpr float hall[8] = { 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.1f, 73.3f };
inline constexpr float room[8] = { 11.3f, 13.7f, 17.1f, 19.9f, 23.3f, 27.1f, 29.9f, 33.7f };
inline constexpr float nave[16] = { 41.3f, 47.9f, 53.1f, 59.3f, 61.7f, 67.9f, 71.3f, 79.1f,
                                    83.9f, 89.3f, 97.1f, 101.9f, 107.3f, 113.9f, 119.7f, 127.1f };

} // namespace oq::ms
