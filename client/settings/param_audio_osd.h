#pragma once
// The audio and OSD pages' decisions.
#include <optional>
#include <string>
#include <vector>

#include "sdk/devproto/config_blocks.h"

// "G711", "G726", and "AMR" on the sub stream only.
std::vector<std::string> AudioCodecList(bool subStream);
// List position of a codec value: 1 -> 1, 2 -> 2 on the sub stream and no selection (-1) on the main
// stream, anything else 0.
int AudioCodecSelection(int codec, bool subStream);
// nullopt while no codec is selected (it would send -1).
std::optional<QV_AUDIO_ENCODE_CFG> BuildAudioRecord(bool subStream, bool captureOn, int codecIndex);
int AudioInputValue(int listIndex);  // 0 -> MIC (100), 1 -> Line In (10)
int AudioInputIndex(int value);      // Line In (10) -> 1, else 0

// The OSD record with a new name: the name and its terminator over the stored name field, the bytes
// behind it kept. nullopt when the name needs more than 31 bytes as UTF-8.
std::optional<QV_OSD_CFG> OsdWithName(const QV_OSD_CFG& stored, const std::string& name);
