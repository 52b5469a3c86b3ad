/*
 * Fixes the list of English texts and turns a text into its position in that list. The position
 * ties the parts together: CUiTextTable keeps the translation of kUiTextKeys[i] in m_texts[i], and
 * UiTextIndex searches the same array to get from a text to i. UiKey runs that search during
 * compilation, so a literal handed to UiText or Text arrives as a ready position, while Lookup
 * runs it at run time and has to handle a miss. Code that names a text survives a reordering of
 * the list; a bare number passed to At would then return a different text.
 */
#pragma once
// The English keys of the client's text table, in member order. Member 309 has no key and is never
// filled; member 81 has the empty key. Keys are matched character for character, misspellings included.
#include <string_view>

// Sizes both kUiTextKeys and m_texts and bounds the loops over them, so valid positions run from 0
// to 407. It has to change together with the list. With more entries than the count the array does
// not compile, but with fewer it does: the remaining members become null without a message. A
// count of 410 over the present 408 entries, for example, would leave 408 and 409 null, and Load
// would skip them just as it skips 309.
inline constexpr int kUiTextCount = 408;

// Each entry is at once the text shown when no translation exists and the key looked up in the
// language file, so correcting the spelling of "Systerm" here would miss a translation stored
// under the old spelling. Some texts occur twice, such as "Photo" at 14 and 38 or "ON" at 352 and
// 370; Load fills both places from the same key, so they hold equal translations. The null at 309
// keeps the later entries at their numbers, and loops over the array must test for it. The
// compiler does not check the numbers in the trailing comments, so an entry inserted midway makes
// the following ones wrong.
inline constexpr const char* kUiTextKeys[kUiTextCount] = {
    "Systerm",  // 0
    "User",  // 1
    "Login",  // 2
    "Logout",  // 3
    "Enter Systerm",  // 4
    "Exit Systerm",  // 5
    "Manual recording",  // 6
    "Close manual recording",  // 7
    "Start Switch",  // 8
    "Stop Switch",  // 9
    "Recording motion detection",  // 10
    "Input Recording",  // 11
    "Listen",  // 12
    "Mute",  // 13
    "Photo",  // 14
    "Close Talk",  // 15
    "Open Talk",  // 16
    "Add Device",  // 17
    "Modify Device",  // 18
    "Remove Device",  // 19
    "Configure alarm linkage",  // 20
    "Add Area",  // 21
    "Modify Area",  // 22
    "Repair Area",  // 23
    "Remove Area",  // 24
    "Add Group",  // 25
    "Modify Group",  // 26
    "Remove Group",  // 27
    "Add the child group",  // 28
    "Mobile the child group",  // 29
    "Remove the child group",  // 30
    "Modify the system configuration",  // 31
    "Manual recording program to modify",  // 32
    "Delete folder",  // 33
    "Source",  // 34
    "Time",  // 35
    "Event",  // 36
    "Current Screen",  // 37
    "Photo",  // 38
    "Record",  // 39
    "Stop Display",  // 40
    "Stop Playing",  // 41
    "Stop Sound Alarm",  // 42
    "Display Control Panel",  // 43
    "Connected All",  // 44
    "Disconnect All",  // 45
    "Disarm All",  // 46
    "Arm All",  // 47
    "Main Stream All",  // 48
    "Sub Stream All",  // 49
    "Auto Adjust All",  // 50
    "Full Display All",  // 51
    "Check Time All",  // 52
    "Connected Device",  // 53
    "Disconnect Device",  // 54
    "Disarm",  // 55
    "Arm",  // 56
    "Main Stream Device",  // 57
    "Sub Stream Device",  // 58
    "Auto Adjust Device",  // 59
    "Full Display Device",  // 60
    "Check Time Device",  // 61
    "Connect",  // 62
    "Disconnect",  // 63
    "Main Stream",  // 64
    "Sub Stream",  // 65
    "Full Display",  // 66
    "Auto Adjust",  // 67
    "Check time",  // 68
    "Connect Success!",  // 69
    "Connect Failure!",  // 70
    "Start Motion Alarm",  // 71
    "Stop Motion Alarm",  // 72
    "ALARM IN MESSAGE",  // 73
    "STOP ALARM IN MESSAGE",  // 74
    "Start rota",  // 75
    "End of rota",  // 76
    "Lost connect",  // 77
    "Has no choose disk",  // 78
    "Disk has no space",  // 79
    "On / off audio failed!",  // 80
    "",  // 81
    "Open intercom! turn off the intercom and then turn on!",  // 82
    "Please add a group!",  // 83
    "Please switch to the packet!",  // 84
    "The number of groups less than 2 groups, not to cut through the operation!",  // 85
    "Device is disconnected, please wait ...",  // 86
    "Modify the stream successfully, reconnect to take effect!",  // 87
    "Please stop the group through the cut!",  // 88
    "Close Talk Failure!",  // 89
    "Please stop the voice broadcast!",  // 90
    "Please stop the intercom!",  // 91
    "Manual recording",  // 92
    "Close manual recording",  // 93
    "Open the manual recording failed!",  // 94
    "Close the manual recording failed!",  // 95
    "Motion Detection",  // 96
    "Input Alarm",  // 97
    "Users",  // 98
    "Permissions",  // 99
    "Please select a user!",  // 100
    "You can not delete yourself!",  // 101
    "User name can not be empty!",  // 102
    "The two passwords are not!",  // 103
    "User already exists!",  // 104
    "Preview",  // 105
    "Playback",  // 106
    "EMap",  // 107
    "Config",  // 108
    "Logs",  // 109
    "Logout user",  // 110
    "Exit",  // 111
    "NO.",  // 112
    "IP or Domain name",  // 113
    "Name",  // 114
    "Port",  // 115
    "Version",  // 116
    "Mac Address",  // 117
    "Add Area",  // 118
    "Edit Area",  // 119
    "Delete Area",  // 120
    "Add Device",  // 121
    "Edit Device",  // 122
    "Delete Device",  // 123
    "Delete Selected Device",  // 124
    "Please select the area you want to add!",  // 125
    "Equipment already exists!",  // 126
    "Are you sure you remove?",  // 127
    "Check",  // 128
    "Tips",  // 129
    "Channel region is to close the channel and then removed",  // 130
    "Registered search function failure!",  // 131
    "Start search failed!",  // 132
    "Disk",  // 133
    "Total size(GB)",  // 134
    "Available size(GB)",  // 135
    "Path",  // 136
    "Copy to all",  // 137
    "General Record Length:",  // 138
    "Alarm Duration Time:",  // 139
    "Switch Interval:",  // 140
    "Pre-recorded alarm Length:",  // 141
    "Pre-recorded time of change, to be re-connected devices, pre-recorded time to take effect!",  // 142
    "Up",  // 143
    "Down",  // 144
    "Left",  // 145
    "Right",  // 146
    "Up-Left",  // 147
    "Up-Right",  // 148
    "Down-Left",  // 149
    "Down-Right",  // 150
    "Zoom In",  // 151
    "Zoom Out",  // 152
    "Focus In",  // 153
    "Focus Out",  // 154
    "Enlarge",  // 155
    "E-Enlarge",  // 156
    "Shrink",  // 157
    "Preset",  // 158
    "Select Pic",  // 159
    "Full Screen",  // 160
    "Group Switch",  // 161
    "Last Page",  // 162
    "Next Page",  // 163
    "Talk",  // 164
    "Browse SD",  // 165
    "Voice Broadcast",  // 166
    "Snap",  // 167
    "E-Enlarge",  // 168
    "Stop Display All",  // 169
    "Stop Playing All",  // 170
    "Play failed, the file may no longer exist!",  // 171
    "Channel playback has been opened!",  // 172
    "One Pic",  // 173
    "Four Pic",  // 174
    "Nine Pic",  // 175
    "Sixteen Pic",  // 176
    "Six Pic",  // 177
    "Eight Pic",  // 178
    "Twenty-five Pic",  // 179
    "Thirty-six Pic",  // 180
    "Normal",  // 181
    "Enter the wrong time!",  // 182
    "One Month",  // 183
    "Two Months",  // 184
    "Three Months",  // 185
    "Six Months",  // 186
    "none",  // 187
    "Message",  // 188
    "Enter the wrong time!",  // 189
    "Password wrong!",  // 190
    "Content",  // 191
    "About",  // 192
    "All logs",  // 193
    "System log",  // 194
    "Operation log",  // 195
    "Alarm log",  // 196
    "Start date end date is not less than!",  // 197
    "Not be less than the start time end time!",  // 198
    "All",  // 199
    "Systerm Logs",  // 200
    "Connect Logs",  // 201
    "Hard Disk Logs",  // 202
    "User Logs",  // 203
    "Recording Logs",  // 204
    "Capture Logs",  // 205
    "Talk Logs",  // 206
    "Listen Logs",  // 207
    "Group Logs",  // 208
    "Data Logs",  // 209
    "Motion Detection",  // 210
    "Input Alarm",  // 211
    "Permission is not enough, not working!",  // 212
    "Are you sure you want to exit system?",  // 213
    "Please enter a name for the group!",  // 214
    "Add Group",  // 215
    "Edit Group",  // 216
    "Delete Group",  // 217
    "Group already exists!",  // 218
    "Modify the group list will clear the split screen, Continue operations?",  // 219
    "Failed to add group!",  // 220
    "Channel",  // 221
    "Modify the packet failed!",  // 222
    "Device Management",  // 223
    "Please stop group related operations!",  // 224
    "Initialize search service failed!",  // 225
    "Cruise Path",  // 226
    "Brightness",  // 227
    "Contrast",  // 228
    "Saturation",  // 229
    "Hue",  // 230
    "Audio",  // 231
    "Please choose channels!",  // 232
    "IP or domain name can not be empty!",  // 233
    "Port can not be empty!",  // 234
    "User name can not be empty!",  // 235
    "Password can not be empty!",  // 236
    "Enter the number of channels is not correct!",  // 237
    "Please select the area!",  // 238
    "Alarm queue is greater than 1, confirm close the window?",  // 239
    "Are you sure you want to log the user?",  // 240
    "Change channels, stop all connections to the device channel, try again!",  // 241
    "Area name can not be empty!",  // 242
    "The Area already exists!",  // 243
    "Add Area failed!",  // 244
    "Group has reached the maximum, can not continue to add!",  // 245
    "Channel has used in the group!",  // 246
    "Resolution not less than 1024*768",  // 247
    "SUN",  // 248
    "MON",  // 249
    "TUE",  // 250
    "WED",  // 251
    "THU",  // 252
    "FRI",  // 253
    "SAT",  // 254
    "Manual",  // 255
    "Alarm",  // 256
    "Plan",  // 257
    "Area:",  // 258
    "Device:",  // 259
    "User Name:",  // 260
    "Channel:",  // 261
    "Type:",  // 262
    "Group Name:",  // 263
    "Split Number:",  // 264
    "Hard Disk:",  // 265
    "Recording coverage",  // 266
    "Stop Recording coverage",  // 267
    "Enable the plan of record",  // 268
    "Stop the plan of record",  // 269
    "Add to Group",  // 270
    "Move Up",  // 271
    "Move Down",  // 272
    "Out of the group:",  // 273
    "Capture format:",  // 274
    "Image capture path:",  // 275
    "Log retention time:",  // 276
    "All Device",  // 277
    "All Record",  // 278
    "Play",  // 279
    "Stop",  // 280
    "Frame",  // 281
    "Jump",  // 282
    "No connection!",  // 283
    "Setting Frequency Failure!",  // 284
    "Setting Frequency Success!",  // 285
    "Modify Frequency",  // 286
    "Setting Resolution Failure!",  // 287
    "Modify Resolution",  // 288
    "Setting Resolution Success!",  // 289
    "Modify Video",  // 290
    "Bit Rate:",  // 291
    "Frame Rate:",  // 292
    "I Frame Spaced:",  // 293
    "Rate Control:",  // 294
    "Rate Quality:",  // 295
    "Setting Video Succeed!",  // 296
    "Setting Video Failure!",  // 297
    "VBR",  // 298
    "CBR",  // 299
    "Setting Time Succeed!",  // 300
    "Setting Time Failure!",  // 301
    "Reset",  // 302
    "Are you sure to reset the device?",  // 303
    "Reboot",  // 304
    "Are you sure to reboot the device?",  // 305
    "Reboot Succeed!",  // 306
    "Read time settings failed!",  // 307
    "Modify OSD",  // 308
    nullptr,  // 309
    "Setting OSD Failure!",  // 310
    "Show Time",  // 311
    "Hide Time",  // 312
    "Show Name",  // 313
    "Hide Name",  // 314
    "Read osd settings failed!",  // 315
    "Modify PTZ",  // 316
    "Setting PTZ Succeed!",  // 317
    "Setting PTZ Failure!",  // 318
    "Protocol:",  // 319
    "Address:",  // 320
    "Baud Rate:",  // 321
    "Data Bit:",  // 322
    "Stop Bit:",  // 323
    "Parity:",  // 324
    "ODD",  // 325
    "EVEN",  // 326
    "Address range is 0 to 255!",  // 327
    "Read PTZ settings failed!",  // 328
    "Modify Motion Detection",  // 329
    "Setting Motion Detection Succeed!",  // 330
    "Enable",  // 331
    "Disable",  // 332
    "Setting Motion Detection Failed!",  // 333
    "Modify Network",  // 334
    "Setting Network Succeed! Please re-connection (the port changes the device will automatically restart)!",  // 335
    "Setting Network Failure!",  // 336
    "IP Mode:",  // 337
    "IP Address:",  // 338
    "Net Mask:",  // 339
    "Gateway:",  // 340
    "DNS Mode:",  // 341
    "Primary DNS:",  // 342
    "Second DNS:",  // 343
    "Http Port:",  // 344
    "DHCP Manual",  // 345
    "DHCP AUTO",  // 346
    "DNS Manual",  // 347
    "DNS AUTO",  // 348
    "HTTP port error! Must be 80 or between 1024 and 49151.",  // 349
    "Read network settings failed!",  // 350
    "Auto",  // 351
    "ON",  // 352
    "OFF",  // 353
    "Modify Infrared",  // 354
    "Indoor",  // 355
    "Outdoor",  // 356
    "Modify Scene",  // 357
    "Modify Mirror",  // 358
    "Setting Mirror Failure!",  // 359
    "Mirror",  // 360
    "Modify Flip",  // 361
    "Setting Flip Failure!",  // 362
    "Flip",  // 363
    "Modify Audio Input",  // 364
    "Setting Audio Input Secceed!",  // 365
    "Setting Audio Input Failure!",  // 366
    "MIC",  // 367
    "Line In",  // 368
    "Modify Audio",  // 369
    "ON",  // 370
    "OFF",  // 371
    "Settings Success,Must reboot before enable it!",  // 372
    "Setting Audio Failure!",  // 373
    "Read audio settings failed!",  // 374
    "Read audio input settings failed!",  // 375
    "The map name can't for empty!",  // 376
    "You have not load any map file!",  // 377
    "The map name is already exist!",  // 378
    "Please Connet Channel First!",  // 379
    "ADD a new map...",  // 380
    "Edit Map",  // 381
    "Delete Map",  // 382
    "Are you sure to delete the map?",  // 383
    "Loading, please wait...",  // 384
    "Preview channel interface is connected, first disconnect and then try again!",  // 385
    "Configuration is being updated, please wait ...",  // 386
    "Start Manual Record",  // 387
    "Stop Manual Record",  // 388
    "Start Manual Record of Area",  // 389
    "Stop Manual Record of Area",  // 390
    "Start Manual Record of Device",  // 391
    "Stop Manual Record of Device",  // 392
    "Equipment already exists, please re-edit!",  // 393
    "Connecting, please wait...",  // 394
    "Exiting, please wait...",  // 395
    "Setting, Please wait...",  // 396
    "Loading Logs, Please wait...",  // 397
    "Exporting Logs, Please wait...",  // 398
    "Horizontal scan range",  // 399
    "Horizontal scan range start",  // 400
    "Set the left margin range scan",  // 401
    "Set the right margin range scan",  // 402
    "Setting preset position",  // 403
    "Jump preset",  // 404
    "PTZ control panel",  // 405
    "Yes",  // 406
    "No",  // 407
};

// Index of the first member with this key, or -1.
constexpr int UiTextIndex(std::string_view key) {
    // The null test has to come first, because comparing with a null entry would build a
    // string_view from a null pointer, which is undefined at run time and an error during
    // compilation. The scan starts at 0 and stops at the first equal entry: "Photo" gives 14 and
    // never 38, "ON" gives 352 and never 370. Equality covers the whole text and its case, so
    // "photo" or "Photo " matches nothing. An empty key is an ordinary hit and gives 81. The
    // search is linear, so a text missing from the list costs a pass over the whole array at each
    // run-time Lookup.
    for (int i = 0; i < kUiTextCount; ++i)
        if (kUiTextKeys[i] && key == kUiTextKeys[i]) return i;
    // No position is negative, so -1 cannot be confused with a hit, while 0 is a real one
    // ("Systerm"). Callers therefore have to compare with zero rather than test the result for
    // truth, and must do so before they index. Lookup turns to TranslateText on -1, and UiKey
    // refuses to compile. Position 309 is never returned, since its null entry is passed over.
    return -1;
}

// A key checked while compiling: naming a text the table does not hold does not build.
struct UiKey {
    // After construction this lies between 0 and 407 and is never 309, which is why Text can index
    // m_texts and UiText can index kUiTextKeys without a check, and why UiText never hands a null
    // key to TranslateText. The member is public and not const, so the guarantee lasts only as
    // long as nothing assigns to it. For a repeated text it holds the first position: a UiKey made
    // from "Enter the wrong time!" carries 182, not 189.
    int index;
    // Being consteval, the constructor has to be evaluated by the compiler, so its argument must
    // be a constant such as a string literal; a text known only at run time goes through Lookup
    // instead. It is deliberately usable as an implicit conversion: UiText("Preview") builds a
    // UiKey with index 105 at the call, and Text then returns m_texts[105] without comparing any
    // strings. UiTextIndex must stay constexpr for this to work. A null pointer does not compile
    // either, because its length cannot be read in a constant expression.
    consteval UiKey(const char* key) : index(UiTextIndex(key)) {
        // Nothing is thrown in the running program. Reaching this throw means the call is no
        // constant expression, and the compiler rejects it at the place that names the text.
        // "Previews", for instance, gives -1 and stops the build there, while "" gives 81 and
        // passes. Removing a text from the list therefore breaks the build wherever a UiKey still
        // names it, unless a duplicate remains.
        if (index < 0) throw "not a key of the text table";
    }
};
