// The texts of the three WiFi dialogs, by control or message name.
#include "finder/ui/wifi_dialogs.h"

namespace {

// Entries whose name equals a control's object name are set by ApplyCaptions; the names starting
// with "f" or "str" belong to no control and are looked up by TfrmSetWifi for its message boxes.
// strscanfailed and strnoanswer end in a blank because Box appends the error text directly. lbl11
// captions the second key row and lbl10 the third, the same order as keyLabels in the constructor,
// so renumbering one side alone swaps two labels.
const TCaption kSetWifi[] = {
    {"window", {"Set WIFI", "设置WIFI", "設置WIFI"}},
    {"lbl1", {"WIFI", "无线网络列表", "無線網絡列表"}},
    {"btnsearch", {"&Search", "搜索", "搜索"}},
    {"chkusewifi", {" Use WIFI", "使用无线局域网", "使用無線局域網"}},
    {"lbl2", {"SSID", "SSID", "SSID"}},
    {"lbl3", {"NetType", "网络类型", "網絡類型"}},
    {"lbl4", {"Security Mode", "安全模式", "安全模式"}},
    {"lbl5", {"Share Password", "共享密钥", "共享密鑰"}},
    {"lbl6", {"Check Mode", "验证模式", "驗證模式"}},
    {"lbl7", {"PassWord Format", "密钥格式", "密鑰格式"}},
    {"lbl8", {"Choose Password", "选择密钥", "選擇密鑰"}},
    {"lbl9", {"Password1", "密钥 1", "密鑰 1"}},
    {"lbl11", {"Password2", "密钥 2", "密鑰 2"}},
    {"lbl10", {"Password3", "密钥 3", "密鑰 3"}},
    {"lbl12", {"Password4", "密钥 4", "密鑰 4"}},
    {"btnset", {"&Set", "设置", "設置"}},
    {"btncancel", {"&Cancel", "取消", "取消"}},
    {"fwifis", {"Set WIFI succeeed!", "设置WIFI成功!", "設置WIFI成功!"}},
    {"fstrtishi", {"Information", "提示", "提示"}},
    {"fwifif",
     {"Set WIFI failed!username or password is wrong!", "设置WIFI失败!用户名或密码错误!",
      "設置WIFI失敗!用戶名或密碼錯誤!"}},
    {"fusertishi", {"Username or password is wrong!", "用户名或密码错误!", "用戶名或密碼錯誤!"}},
    // Texts of this program's own checks.
    {"chkshowkeys", {"Show keys", "显示密钥", "顯示密鑰"}},
    {"strscanfailed", {"Searching for WIFI networks failed: ", "搜索无线网络失败: ", "搜索無線網絡失敗: "}},
    {"strnoanswer", {"Set WIFI failed! ", "设置WIFI失败! ", "設置WIFI失敗! "}},
    {"strrefused",
     {"A value holds a line break; nothing was sent.", "输入值含有换行符，未发送。", "輸入值含有換行符，未發送。"}},
};

// strfallback holds the marker %1, which btn1Click replaces with the fallback network's SSID
// through QString::arg; a translation without the marker would ask the question without naming the
// network. strnoanswer is a complete sentence here, since Send adds no error text to it. The label
// numbers do not follow the screen: below the SSID the form runs lbl3, lbl4, lbl10, lbl8, lbl5,
// lbl6, lbl7.
const TCaption kJ3SetWifi[] = {
    {"window", {"J3 设置WiFi", "J3 设置WiFi", "J3 设置WiFi"}},
    {"lbl2", {"Enable Wireless", "启用无线", "啟用無線"}},
    {"rbopen", {"Open", "开启", "開啟"}},
    {"rbclose", {"Close", "关闭", "關閉"}},
    {"lbl1", {"WIFI List", "无线网络列表", "無線網絡列表"}},
    {"lblssid", {"SSID", "SSID", "SSID"}},
    {"lbl5", {"Encryption method", "加密方法", "加密方法"}},
    {"lbl3", {"Connection mode", "连接模式", "連接模式"}},
    {"lbl4", {"Security Type", "安全类型", "安全類型"}},
    {"lbl10", {"WEP Key Type", "WEP密钥类型", "WEP密鑰類型"}},
    {"lbl8", {"WEP key options", "WEP密钥选项", "WEP密鑰選項"}},
    {"lbl6", {"Key", "密钥", "密鑰"}},
    {"lbl7", {"Confirmation key", "确认密钥", "確認密鑰"}},
    {"btn1", {"OK", "应用", "應用"}},
    {"btncancel", {"Cancel", "取消", "取消"}},
    {"btnsearch", {"Search", "查找", "查找"}},
    {"fts", {"Information", "提示", "提示"}},
    {"fsuccesssinfo", {"WIFI Successed!", "WIFI设置成功!", "WIFI設置成功!"}},
    {"ferrorinfo",
     {"WIFI Failed!username or password is wrong!", "WIFI设置失败!用户名或密码错误!",
      "WIFI設置失敗!用戶名或密碼錯誤!"}},
    // Texts of this program's own checks.
    {"chkshowkeys", {"Show keys", "显示密钥", "顯示密鑰"}},
    {"strnoanswer",
     {"WIFI Failed!The camera did not confirm the settings.", "WIFI设置失败!设备没有确认设置。",
      "WIFI設置失敗!設備沒有確認設置。"}},
    {"strkeymismatch",
     {"The confirmation key differs from the key.", "确认密钥与密钥不一致。", "確認密鑰與密鑰不一致。"}},
    {"strfallback",
     {"With security \"NONE\" the camera joins the network \"%1\" with its default key. Continue?",
      "安全类型为\"无\"时，设备将以默认密钥连接到网络\"%1\"。继续吗?",
      "安全類型為\"無\"時，設備將以默認密鑰連接到網絡\"%1\"。繼續嗎?"}},
    {"strrefused",
     {"A value holds a line break; nothing was sent.", "输入值含有换行符，未发送。", "輸入值含有換行符，未發送。"}},
};

// strbadanswer ends in a colon and a blank because the answer's error text is appended to it.
// strchoosechannel, strchoosesecurity and strrefused are the three replies btnsetClick gives when
// no request path could be built.
const TCaption kG2SetWifi[] = {
    {"window", {"G2 Set WIFI", "G2设置无线网络", "G2設置無線網絡"}},
    {"lbl1", {"WIFI List", "无线网络列表", "無線網絡列表"}},
    {"lbl2", {"Operation Mode", "运行模式", "運行模式"}},
    {"lbl3", {"Wireless Type", "无线类型", "無線類型"}},
    {"lbl4", {"TX Rate", "传输率", "傳輸率"}},
    {"lbl14", {"Channel", "信道", "信道"}},
    {"lblssid", {"SSID", "SSID", "SSID"}},
    {"lbl6", {"Authorization Type", "认证类型", "認證類型"}},
    {"lbl7", {"Encryption Type", "加密类型", "加密類型"}},
    {"lbl9", {"Default Key ID", "默认密钥", "默認密鑰"}},
    {"lbl8", {"WPAPSK Key", "加密密钥", "加密密鑰"}},
    {"lblkey1", {"Key ID 1", "Key ID 1", "Key ID 1"}},
    {"lblkey2", {"Key ID 2", "Key ID 2", "Key ID 2"}},
    {"lblkey3", {"Key ID 3", "Key ID 3", "Key ID 3"}},
    {"lblkey4", {"Key ID 4", "Key ID 4", "Key ID 4"}},
    {"btnset", {"&Set", "设置", "設置"}},
    {"btncancel", {"&Cancel", "取消", "取消"}},
    {"btnsearch", {"&Search", "搜索", "搜索"}},
    {"fts", {"Information", "提示", "提示"}},
    {"fsuccesssinfo", {"Set WIFI Successed!", "WIFI设置成功!", "WIFI設置成功!"}},
    {"ferrorinfo",
     {"Set WIFI Failed!username or password is wrong!", "WIFI设置失败!用户名或密码错误!",
      "WIFI設置失敗!用戶名或密碼錯誤!"}},
    // Texts of this program's own checks.
    {"chkshowkeys", {"Show keys", "显示密钥", "顯示密鑰"}},
    {"strchoosechannel", {"Please choose a channel.", "请选择信道。", "請選擇信道。"}},
    {"strchoosesecurity",
     {"Please choose the authorization type and the encryption type from the lists.",
      "请从列表中选择认证类型和加密类型。", "請從列表中選擇認證類型和加密類型。"}},
    {"strbadanswer", {"The camera's answer could not be read: ", "无法读取设备的应答: ", "無法讀取設備的應答: "}},
    {"strrefused",
     {"A value holds a line break; nothing was sent.", "输入值含有换行符，未发送。", "輸入值含有換行符，未發送。"}},
};

}  // namespace

// The division gives the number of entries, so entries can be added without touching a count. It
// works on the array itself; on a pointer to it the result would be wrong.
const TCaptionTable kSetWifiCaptions{kSetWifi, sizeof kSetWifi / sizeof kSetWifi[0]};
// A const at namespace scope is local to its source file unless it was declared extern before, so
// the include at the top is needed for wifi_dialogs.cpp to link to these tables.
const TCaptionTable kJ3SetWifiCaptions{kJ3SetWifi, sizeof kJ3SetWifi / sizeof kJ3SetWifi[0]};
// One table serves both the control captions, set in Finish, and the box texts, read by Text, so a
// message must not take the name of a control.
const TCaptionTable kG2SetWifiCaptions{kG2SetWifi, sizeof kG2SetWifi / sizeof kG2SetWifi[0]};
