#pragma once
// Byte buffers and little-endian words, as the recording server's messages and files carry them.
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

void PutLe32(Bytes* b, size_t at, uint32_t v);
void AppendLe32(Bytes* b, uint32_t v);
uint32_t GetLe32(const uint8_t* p);
