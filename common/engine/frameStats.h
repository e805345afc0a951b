// The frame statistics every drawing part adds to; the application reads and resets them each frame.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<std::uint32_t> frameDrawCalls;
extern std::atomic<std::uint32_t> frameTriangles;
// The shares of frameTriangles that the ships' gun mounts, device models and flags drew.
extern std::atomic<std::uint32_t> frameTrianglesWeapons;
extern std::atomic<std::uint32_t> frameTrianglesDevices;
extern std::atomic<std::uint32_t> frameTrianglesFlags;
