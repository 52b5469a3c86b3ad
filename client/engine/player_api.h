#pragma once
// The adapter over the player library. The program uses the one DefaultPlayerApi(); tests make their own.
#include <functional>
#include <memory>

#include "client/engine/engine_apis.h"

// `releaseGap` runs inside a file release on the releasing thread, after the players holding files
// under the path were collected and before any is closed (a test drives what happens in between).
std::unique_ptr<IPlayerApi> MakePlayerApi(std::function<void()> releaseGap = {});
