#pragma once
// The client's font: installed fonts at a fixed pixel size, the CJK font serving the Chinese texts.
void ApplyClientFont();
