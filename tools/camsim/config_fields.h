#pragma once
// The fields of every configuration block by name, so the control interface can show and change any
// of them ("set 0 video_encode.bitRate main 1024") without knowing the records.
#include <cstdint>
#include <string>
#include <vector>

struct ConfigField {
    const char* name;  // the record member's name (matched without regard to case)
    int offset;
    int textBytes;  // 0: a 32-bit integer; else a text field of that size
};

struct ConfigBlockInfo {
    enum Selector { kNone, kStream, kArea };
    const char* name;  // the command's name without its QV_CFG_ prefix, in lower case
    int command;
    Selector selector;  // which reads take a selector (at offset 4 of the record)
    bool writable;
    std::vector<ConfigField> fields;
};

const std::vector<ConfigBlockInfo>& ConfigBlockTable();
const ConfigBlockInfo* FindConfigBlock(const std::string& name);
const ConfigField* FindConfigField(const ConfigBlockInfo& block, const std::string& name);

// "main"/"sub" for a stream block, "1".."4" for the motion areas; false when it does not fit.
bool ParseConfigSelector(const ConfigBlockInfo& block, const std::string& text, int* value);
// A record to read the block with: zeros, and the selector where the block takes one.
std::vector<uint8_t> ConfigReadRequest(const ConfigBlockInfo& block, int selector);
// Writes `text` into the field of `record`: a decimal integer, or a text that fits its field with
// its terminator. False with *error set otherwise.
bool SetConfigFieldText(const ConfigField& field, const std::string& text, std::vector<uint8_t>* record,
                        std::string* error);
// "brightness 128, saturation 128, ..." for a record of the block.
std::string FormatConfigRecord(const ConfigBlockInfo& block, const std::vector<uint8_t>& record);
