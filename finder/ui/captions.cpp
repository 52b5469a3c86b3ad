/*
 * Holds the texts of the finder's windows in English, Simplified and Traditional Chinese and finds
 * them by name. The rows are arrays local to this file; TABLE wraps each in a TCaptionTable with
 * its length, and callers get a text through Find or Get with a name and a language. Lists
 * addressed by position, such as column headings, are plain arrays beside them. The same name
 * occurs in several tables, so a caller must ask the table of its own window.
 */
#include "finder/ui/captions.h"

#include <cstring>

// Scans the rows in order and stops at the first equal name, so a duplicate further down the same
// table would never show. The comparison includes case: kAuthInput has "btnOK", and "btnok" finds
// nothing there. nullptr means that no row has the name.
const char* TCaptionTable::Find(const std::string& name, TFinderLang lang) const {
    for (size_t i = 0; i < size; ++i)
        if (name == rows[i].name) return rows[i].text.In(lang);
    return nullptr;
}

// A missing name becomes an empty string, so a misspelt one shows as blank text and raises no
// error. Use Find where a missing row must be told from an empty text.
std::string TCaptionTable::Get(const std::string& name, TFinderLang lang) const {
    const char* t = Find(name, lang);
    return t ? t : "";
}

namespace {

// Takes the row count from the array itself, so adding a row needs no other change; kAuthInput,
// for example, gives 5. The argument must be the array and not a pointer to its first row, for
// which the division would give a wrong count.
#define TABLE(var, arr)                   \
    const TCaptionTable var {             \
        arr, sizeof(arr) / sizeof(arr[0]) \
    }

// One note serves the rows lbl20, lbl29 and lbl37 of kMain, so their wording cannot drift apart.
const char kNoteEn[] = "Note:The default account is \"admin\",password is blank(J3 is \"qorbe\")";
// The Chinese texts are narrow literals, so their bytes depend on the character sets the compiler
// uses for the source and the program; code that decodes them must assume the same one.
const char kNoteCs[] = "注：出厂缺省访问账号为admin，密码为空(J3为qorbe)";
const char kNoteCt[] = "註：出廠缺省訪問帳號為admin，密碼為空(J3為qorbe)";

// Each row is a name followed by its English, Simplified and Traditional text, in that order.
// Label4 with Label5, and Label6 with Label7, are sentences cut over two labels: change a pair
// together and keep the blanks at the joint. An "&" marks a button's access key; the Chinese
// captions that have one add it in parentheses, as in "(&W)". Label1 and lbl1 are separate rows.
const TCaption kMain[] = {
    {"window", {"Search IP Camera", "搜索配置设备", "搜索配置設備"}},
    {"apptitle", {"Search IP Camera  Finder", "网络摄像机*查找器", "網絡攝像機*查找器"}},
    {"Label1", {"Select Mode", "选择设置模式", "選擇設置模式"}},
    {"btnkestrixmode", {"&Wizard Mode", "精灵模式(&W)", "精靈模式(&W)"}},
    {"btnadvance", {"&Advance Mode", "高级模式(&A)", "高級模式(&A)"}},
    {"Label4",
     {"Step by step,follow the prompts.Suitable for the first time installation",
      "按照提示一步一步进行设置，适合第一次安装", "按照提示一步一步進行設置，適合第一次安裝"}},
    {"Label5",
     {" of the IP Camera or the IP Camera is not very familiar to users。",
      "网络摄像机或对网络摄像机不太熟悉的用户。", "網絡攝像機或對網絡攝像機不太熟悉的用戶。"}},
    {"Label6",
     {"Manually set the network parameters such as the IP address.Suitable for installation ",
      "手动设置IP地址等网络参数，适合对网络摄像机", "手動設置IP地址等網絡參數，適合對網絡攝像機"}},
    {"Label7", {"of IP Camera are more familiar with the user。", "比较熟悉的用户。", "比較熟悉的用戶。"}},
    {"Label3",
     {"Note:This software can only be on the same LAN network of IP Camera set up。",
      "注：该软件只能对同一个局域网的网络摄像机进行设置。",
      "註：該軟件只能對同一個局域網的網絡攝像機進行設置。"}},
    {"Label2", {"显示语言", "Display Language", "Display Language"}},
    {"chkadvance",
     {"Open \"Advance Mode\" on running", "下次进入时直接进入高级模式", "下次進入時直接進入高級模式"}},
    {"btnprev", {"&Prev", "上一步", "上一步"}},
    {"btnNext", {"&Next", "下一步", "下一步"}},
    {"btnclose", {"&Close", "关闭", "關閉"}},
    // Step 1
    {"lbl1",
     {"In accordance with the figure below to connect IP Camera:", "请按照下图连接网络摄像机：",
      "請按照下圖連接網絡攝像機："}},
    {"ts1", {"Connect to the router", "连接到路由器", "連接到路由器"}},
    {"ts2", {"Connect to a computer directly", "直接连接到电脑", "直接連接到電腦"}},
    {"lbl2",
     {"IP Camera connected.Cable interface indicator as shown at right above,a light always,a ligth flashes "
      "if not "
      "normal ,Please check：",
      "网络摄像机连接好后，网线接口指示灯如右上图所示，一个常亮，一个闪烁；如不正常，请检查：",
      "網絡攝像機連接好後，網線接口指示燈如右上圖所示，一個常亮，一個閃爍；如不正常，請檢查："}},
    {"lbl3", {"1.Whether power adapter is normal；", "1.电源适配器是否正常；", "1.電源適配器是否正常；"}},
    {"lbl4", {"2.Whether network cable is normal；", "2.网线是否正常；", "2.網線是否正常；"}},
    {"lbl5",
     {"3.Whether the interface cable access is normal；", "3.网线接口是否接触良好；",
      "3.網線接口是否接觸良好；"}},
    {"lbl6",
     {"4.Whether switcher or router is normal；", "4.交换机或路由器是否正常；",
      "4.交換機或路由器是否正常；"}},
    {"lbl7",
     {"After the IP Camera is connected,click \"Next\" button。", "网络摄像机连接好后，请点击\"下一步\"。",
      "網絡攝像機連接好後，請點擊\"下一步\"。"}},
    // Step 2
    {"lbl8", {"IP Camera Searched：", "搜索到的网络摄像机：", "搜索到的網絡攝像機："}},
    {"lbl9",
     {"If the device not appear above list,Please Check：", "如果设备没有出现在上面的列表中，请检查：",
      "如果設備沒有出現在上面的列表中，請檢查："}},
    {"lbl10",
     {"1.Whether the IP Camera is connected correctly in accordance with the step 1；",
      "1.网络摄像机是否按照第一步正确连接；", "1.網絡攝像機是否按照第一步正確連接；"}},
    {"lbl11",
     {"2.Whether the IP Camera' IP address conflicts with other computers or devices；",
      "2.网络摄像机的IP地址是否与其他电脑或设备冲突；", "2.網絡攝像機的IP地址是否與其他電腦或設備衝突；"}},
    {"lbl12",
     {"3.Whether the Computer is running a firewall to prevent the program searches for IP Cameras；",
      "3.电脑是否运行了防火墙，阻止本程序搜索网络摄像机；",
      "3.電腦是否運行了防火牆，阻止本程序搜索網絡攝像機；"}},
    {"lbl13",
     {"Choose the IP Camera to be set ,and then click next。", "选择要设置的网络摄像机，然后点击\"下一步\"。",
      "選擇要設置的網絡攝像機，然後點擊\"下一步\"。"}},
    {"btnsearch", {"&Search", "搜索(&S)", "搜索(&S)"}},
    // Step 3
    {"lbl14", {"Current IP Address：", "当前IP地址：", "當前IP地址："}},
    {"lbl15", {"Current HTTP Port：", "当前HTTP端口：", "當前HTTP端口："}},
    {"lbl16", {"Current Submask：", "当前子网掩码：", "當前子網掩碼："}},
    {"lbl17", {"Current GateWay：", "当前网关：", "當前網關："}},
    {"lbl18", {"Current DNS Server：", "当前DNS服务器：", "當前DNS服務器："}},
    {"lbl19", {"Inner Access：", "内网访问地址：", "內網訪問地址："}},
    {"lbl28", {"Inner Access：", "内网访问地址：", "內網訪問地址："}},
    {"lbl36", {"Inner Access：", "内网访问地址：", "內網訪問地址："}},
    {"lbl20", {kNoteEn, kNoteCs, kNoteCt}},
    {"lbl29", {kNoteEn, kNoteCs, kNoteCt}},
    {"lbl37", {kNoteEn, kNoteCs, kNoteCt}},
    {"lbl21", {"Open", "打开", "打開"}},
    {"lbl30", {"Open", "打开", "打開"}},
    {"lbl31", {"Open", "打开", "打開"}},
    {"lbl32", {"Open", "打开", "打開"}},
    {"lbl38", {"open", "打开", "打開"}},
    {"btnQset", {"&One key Set", "一键设置(&K)", "一鍵設置(&K)"}},
    {"btnManualSet", {"&Manually Set", "手动设置(&M)", "手動設置(&M)"}},
    // Step 4
    {"lbl33", {"MachineNo：", "机身编码：", "機身編碼："}},
    {"lbl34", {"Server Address：", "服务器地址：", "服務器地址："}},
    {"lbl35", {"Check：", "检测：", "檢測："}},
    {"btn1", {"&Redetect", "重新检测(&R)", "重新檢測(&R)"}},
    {"btncheck", {"&Redetect", "重新检测(&R)", "重新檢測(&R)"}},
    {"btnmodify", {"&Modify", "修改(&M)", "修改(&M)"}},
    // Step 5
    {"lbl23", {"IP Address：", "IP地址：", "IP地址："}},
    {"lbl24", {"Port：", "端口：", "端口："}},
    {"lbl25", {"Route Address：", "路由器地址：", "路由器地址："}},
    {"lbl26", {"Outer Access：", "外网访问地址：", "外網訪問地址："}},
    {"lbl27", {"Check：", "检测：", "檢測："}},
};

// Several texts quote captions of kMain, such as "Open", "Next" and "Prev", so renaming a button
// means changing them too. strmmoinfo ends in a tab and strcheckdns1 in a blank, and Get returns
// both unchanged. The "%1" in strbadvalue has the form that QString::arg replaces, and a
// translation must keep it. Adjacent literals join: the English strlbl22s has three pieces, and a
// comma between them would turn a piece into the next language.
const TCaption kWizardMsg[] = {
    {"strselectmode", {"Select Mode", "选择设置模式", "選擇設置模式"}},
    {"stradvance", {"Advance Mode", "高级模式", "高級模式"}},
    {"strfirst", {"Step 1：Connect cable", "第一步：连接线缆", "第一步：連接線纜"}},
    {"strsec", {"Step 2：Select Device", "第二步：选择设备", "第二步：選擇設備"}},
    {"strthird", {"Step 3：Set IP Address", "第三步：设置IP地址", "第三步：設置IP地址"}},
    {"strforth", {"Step 4：Check DDNS", "第四步：检测动态IP域名", "第四步：檢測動態IP域名"}},
    {"strfifth", {"Step 5：Set Port", "第五步：设置端口映射", "第五步：設置端口映射"}},
    {"strlblhints",
     {"The IP Camera can be accessed,Click \"Open\" button to immediately to access。",
      "网络摄像机可以正常访问，点击\"打开\"可立即访问。",
      "網絡攝像機可以正常訪問，點擊\"打開\"可立即訪問。"}},
    {"strlbl22s",
     {"If you want to access to the Camera by the Internet,please press \"Next\" button ;Or Press \"Prev\" "
      "button to "
      "Set others!",
      "如果要通过互联网访问网络摄像机，请点击\"下一步\"；或点击\"上一步\"设置其他设备!",
      "如果要通過互聯網訪問網絡攝像機，請點擊\"下一步\"；或點擊\"上一步\"設置其他設備!"}},
    {"strlblhintf",
     {"The IP Camera can not access,Please check it!",
      "网络摄像机不能正常访问，请确定摄像机是否像\"第一步\"正常连接。",
      "網絡攝像機不能正常訪問，請確定攝像機是否像\"第一步\"正常連接。"}},
    {"strlbl22f", {"Please Check the internet!", "请检查网络是否正常!", "請檢查網絡是否正常!"}},
    {"strmmoinfo", {"Checking...\t", "正在检测...\t", "正在檢測...\t"}},
    {"strmmoinfosucced", {"Successfully", "成功", "成功"}},
    {"strmmoinfofailed",
     {"Failed，Can not connect the server", "失败，不能连接到服务器", "失敗，不能連接到服務器"}},
    {"strqhint",
     {"It's same to the setting,don't need set again!",
      "当前网络摄像机的IP地址与一键设置的IP地址一样，不需要设置!",
      "當前網絡攝像機的IP地址與一鍵設置的IP地址一樣，不需要設置!"}},
    {"strtshi", {"Information", "提示", "提示"}},
    {"strfinish",
     {"The Camera is Setted up Completely,Will you set up others?", "网络摄像机已设置完成，是否设置其他设备?",
      "網絡攝像機已設置完成，是否設置其他設備?"}},
    {"strcheckdns1",
     {"Obtaining DDNS options from device... ", "正在获取设备的动态域名设置... ",
      "正在獲取設備的動態域名設置... "}},
    {"strcg", {"Succeed", "成功", "成功"}},
    {"strsb", {"Failed", "失败", "失敗"}},
    {"strcheckdns2", {"The device has been checked successfully !", "设备检测成功!", "設備檢測成功!"}},
    {"strcheckdns3", {"The device has been checked failedly!", "设备检测失败!", "設備檢測失敗!"}},
    {"strj7shint", {"Set Succeeful!", "参数设置成功!", "參數設置成功!"}},
    {"strj7fhint",
     {"Set Failed，Username or Password is wrong!", "参数设置失败，用户名或密码错误!",
      "參數設置失敗，用戶名或密碼錯誤!"}},
    // Texts of this program's own checks.
    {"strchecking", {"Checking...", "正在检测...", "正在檢測..."}},
    {"strnosuggest",
     {"No address in the computer's subnet fits this device; please set it manually.",
      "在电脑所在网段中找不到适合该设备的地址，请手动设置。",
      "在電腦所在網段中找不到適合該設備的地址，請手動設置。"}},
    {"strbadvalue",
     {"The value of \"%1\" is not valid; nothing was sent.", "\"%1\"的值无效，未发送任何设置。",
      "\"%1\"的值無效，未發送任何設置。"}},
    {"strsetfailed",
     {"The settings could not be sent to the device.", "不能向设备发送设置。", "不能向設備發送設置。"}},
    {"strg2refused",
     {"The device refused the account or did not answer; nothing was changed.",
      "设备拒绝了账号或没有应答，未作任何修改。", "設備拒絕了帳號或沒有應答，未作任何修改。"}},
};

// Names overlap those of kMain with other meanings: Label1 is "Select Mode" there and "IP:" here.
// An access key need not exist in every language: btnapply has one in English and Traditional but
// none in Simplified.
const TCaption kFinder[] = {
    {"window", {"Search IP Camera", "查找器", "網絡攝像機·搜索配置設備"}},
    {"TeGroupBox1", {"Current Computer", "当前电脑信息", "當前電腦信息"}},
    {"lblCard", {"Network Card:", "网卡:", "網卡:"}},
    {"Label1", {"IP:", "IP地址:", "IP地址:"}},
    {"Label7", {"Sub Mask:", "子网掩码:", "子網掩碼:"}},
    {"Label9", {"Gateway:", "网关:", "網關:"}},
    {"Label10", {"Primary DNS:", "首选DNS:", "首選DNS:"}},
    {"Label12", {"Secondary DNS:", "备用DNS:", "備用DNS:"}},
    {"btnFill", {"Auto Config", "自动设置", "自動設置"}},
    {"TeGroupBox2", {"Equipments", "设备列表", "設備列表"}},
    {"lblDevNum", {"Count:", "共有设备:", "共有設備:"}},
    {"spbExport", {"&Export", "导出(&E)", "導出(&E)"}},
    {"GroupBox1", {"Equipment Information", "设备信息", "設備信息"}},
    {"TabSheet1", {"General", "基本信息", "基本信息"}},
    {"TabSheet2", {"Others", "其他信息", "其他信息"}},
    {"Label2", {"Name:", "名称", "名稱"}},
    {"Label3", {"HTTP Port:", "端口", "端口"}},
    {"Label4", {"Network:", "连网方式", "連網方式"}},
    {"Label5", {"IP:", "IP地址:", "IP地址:"}},
    {"Label6", {"Sub Mask:", "子网掩码:", "子網掩碼:"}},
    {"Label8", {"Gateway:", "网关:", "網關:"}},
    {"rbfix", {"Custom", "固定", "固定"}},
    {"rbauto", {"Auto", "自动获取", "自動獲取"}},
    {"Label11", {"Primary DNS:", "首选DNS:", "首選DNS:"}},
    {"Label13", {"Secondary DNS:", "备用DNS:", "備用DNS:"}},
    {"Label14", {"Inner access:", "内网访问地址", "內網訪問地址"}},
    {"Label15", {"Outer access:", "外网访问地址", "外網訪問地址"}},
    {"btnopenin", {"Open", "打开", "打開"}},
    {"btnopenout", {"Open", "打开", "打開"}},
    {"btncheckout", {"Check", "检测", "檢測"}},
    {"btnsearch", {"&Find", "查找", "查找(&F)"}},
    {"btnapply", {"&Apply", "应用", "應用(&A)"}},
    {"Label17", {"Version", "版本号", "版本號"}},
    {"lblPreMac", {"MAC", "MAC地址", "MAC地址"}},
    {"Label16", {"DDNS Password:", "动态域名密码:", "動態域名密碼:"}},
    {"btnshowpwd", {"Show", "显示", "顯示"}},
    {"lbl1", {"WEB Version", "网页版本", "網頁版本"}},
    {"btnsetwifi", {"Set WIFI", "设置WIFI", "設置WIFI"}},
    {"lbl2", {"The version is 1.0.0.", "版本号为1.0.0。", "版本號為1.0.0。"}},
};

// Fconurl is the beginning of a sentence, and only its English text ends in a blank. strnotfixedip
// quotes the third entry of kNetTypeItems word for word in each language, so the two must change
// together. The "\n" in the longer DDNS errors are line breaks within one message.
const TCaption kFinderMsg[] = {
    {"Fconurl", {"Can't connect the ", "不能连接到", "不能連接到"}},
    {"Ferrorinfo",
     {"Username or Password is wrong,please check it!", "用户名或密码错误，请确认!",
      "用戶名或密碼錯誤，請確認!"}},
    {"strinputport", {"Please input HTTP port. ", "请输入HTTP端口 ", "請輸入HTTP端口 "}},
    {"strwarning", {"Warning ", "警告 ", "警告 "}},
    {"strautoconfig",
     {"Sure to configurate IP Camera according to current computer configuration?If you select "
      "\"yes\",Please wait "
      "one or two minutes.",
      "确定要根据当前电脑信息来自动配置选中的网络摄像机?点\"确定\"之后,请等待一到两分钟。",
      "確定要根據當前電腦信息來自動配置選中的網絡攝像機?點\"確定\"之後,請等待一到兩分鐘。"}},
    {"strinformation", {"Information ", "提醒", "提醒"}},
    {"strchecksuccess", {"Check successfully.  ", "检测正常", "檢測正常"}},
    {"strddnsnoid",
     {"Error: no DDNS account setting.\n\nPlease check the DDNS setting in IP camera.",
      "错误：没有设置动态域名账号。\n\n请检查网络摄像机的动态域名设置。",
      "錯誤：沒有設置動態域名帳號。\n\n請檢查網絡攝像機的動態域名設置。"}},
    {"strddnsoffline",
     {"Error: DDNS account and password is correct, but have not log in DNS server.\nPlease "
      "check:\n1.Whether the IP "
      "camera can connect the internet.\n2.Check the Gateway of IP camera.\n3.Check the DNS server of IP "
      "camera.",
      "错误：动态域名账号和密码正确，但设备没有登录到域名服务器。\n请检查：\n1.网络摄像机能否连接互联网。\n2."
      "网络摄像机的网关。\n3.网络摄像机的DNS服务器。",
      "錯誤：動態域名帳號和密碼正確，但設備沒有登錄到域名服務器。\n請檢查：\n1.網絡攝像機能否連接互聯網。\n2."
      "網絡攝像機的網關。\n3.網絡攝像機的DNS服務器。"}},
    {"strddnsnoauth",
     {"Error: DDNS password is incorrect\n\nPlease check the DDNS setting in IP camera.",
      "错误：动态域名密码不正确\n\n请检查网络摄像机的动态域名设置。",
      "錯誤：動態域名密碼不正確\n\n請檢查網絡攝像機的動態域名設置。"}},
    {"strunknownerror", {"Error: unknown error", "错误：未知错误", "錯誤：未知錯誤"}},
    {"strddnsconnectfail",
     {"Error: could not connect the DDNS server", "错误：不能连接到动态域名服务器",
      "錯誤：不能連接到動態域名服務器"}},
    {"strnotfixedip",
     {"The network is not \"Fixed IP\", this operation could not be done.",
      "当前的连网方式不是\"固定的IP地址（静态IP）\"，不能使用自动设置功能.  ",
      "當前的連網方式不是\"固定的IP地址（靜態IP）\"，不能使用自動設置功能.  "}},
    {"strcount", {"Count: ", "共有设备: ", "共有設備: "}},
    // Texts of this program's own checks.
    {"strbadaddress",
     {"The computer's or the device's IP address is not a dotted address; nothing was changed.",
      "电脑或设备的IP地址格式不正确，未作任何修改。", "電腦或設備的IP地址格式不正確，未作任何修改。"}},
    // Followed by the address.
    {"strnobrowser",
     {"No web browser was found to open ", "没有找到可以打开此地址的网页浏览器：",
      "沒有找到可以打開此地址的網頁瀏覽器："}},
};

// Each name needs a row of its own even where the text repeats, as with lbl3, lbl8, lbl9 and
// lbl10. Row order does not affect a lookup, so lbl3 may stand after lbl7.
const TCaption kManual[] = {
    {"window", {"Set IP by Manual", "手动设置IP地址", "手動設置IP地址"}},
    {"lbl1", {"Current Setting", "当前配置", "當前配置"}},
    {"lbl2", {"Current IP:", "当前IP:", "當前IP:"}},
    {"lbl4", {"Current Http port:", "当前HTTP端口:", "當前HTTP端口:"}},
    {"lbl5", {"Current sub mask:", "当前子网掩码:", "當前子網掩碼:"}},
    {"lbl6", {"Current gateway:", "当前网关:", "當前網關:"}},
    {"lbl7", {"Current DNS Server:", "当前DNS服务器:", "當前DNS服務器:"}},
    {"lbl3", {"Value", "建议值", "建議值"}},
    {"lbl8", {"Value", "建议值", "建議值"}},
    {"lbl9", {"Value", "建议值", "建議值"}},
    {"lbl10", {"Value", "建议值", "建議值"}},
    {"btnok", {"&OK", "确定", "確定"}},
    {"btncancel", {"&Cancel", "取消", "取消"}},
};

// Captions and messages share this table; the rows from strupdated on are results and progress
// texts. strchecking repeats a row of kWizardMsg, because a search does not go beyond its own
// table.
const TCaption kDnsSet[] = {
    {"window", {"Set Dns Server", "设置动态IP域名", "設置動態IP域名"}},
    {"lbl1", {"Find the label on the box", "在设备外壳上找到如上标签", "在設備外殼上找到如上標籤"}},
    {"lbl2", {"Server:", "服务器:", "服務器:"}},
    {"lbl3", {"MachineNo:", "机身编码:", "機身編碼:"}},
    {"lbl4", {"Pass word:", "密码:", "密碼:"}},
    {"btnok", {"&OK", "确定", "確定"}},
    {"btncancel", {"&Cancel", "取消", "取消"}},
    {"strupdated", {"修改成功!", "修改成功!", "修改成功!"}},
    {"strnotupdated",
     {"The DDNS address was not updated.", "动态域名地址没有更新。", "動態域名地址沒有更新。"}},
    {"strchecking", {"Checking...", "正在检测...", "正在檢測..."}},
};

// The button names here are btnOK and btnCancel, unlike btnok and btncancel in the neighbouring
// tables, and a lookup must use this spelling.
const TCaption kAuthInput[] = {
    {"window", {"Validate Authentication", "权限", "權限"}},
    {"Label1", {"Account:", "账号:", "帳號:"}},
    {"Label2", {"Password:", "密码:", "密碼:"}},
    {"btnOK", {"&OK", "确定", "確定(&O)"}},
    {"btnCancel", {"&Cancel", "取消", "取消(&C)"}},
};

// This table has its own names and wording beside kAuthInput, so a change to one does not reach
// the other.
const TCaption kAuthority[] = {
    {"window", {"Access", "认证", "認證"}},     {"lbl1", {"user name", "用户", "用戶"}},
    {"lbl2", {"password", "密码", "密碼"}},     {"btnok", {"&ok", "确定", "確定"}},
    {"btncancel", {"&cancel", "取消", "取消"}},
};

}  // namespace

// A const at namespace scope is local to its file unless an extern declaration came before it, so
// a new table needs one too. The compiler accepts any of the row arrays here; a mixed-up pair
// would show only as missing names or wrong texts.
TABLE(kMainCaptions, kMain);
TABLE(kWizardMessages, kWizardMsg);
TABLE(kFinderCaptions, kFinder);
TABLE(kFinderMessages, kFinderMsg);
TABLE(kManualSetIPCaptions, kManual);
TABLE(kDnsSetCaptions, kDnsSet);
TABLE(kAuthInputCaptions, kAuthInput);
TABLE(kAuthorityCaptions, kAuthority);

// Headings go by position: index 0 is the series, 2 the IP address and 9 the MAC address.
// Inserting or moving an entry therefore shifts the others, and an eleventh would not compile.
const TLangText kWizardColumns[10] = {
    {"Series", "系列", "系列"},
    {"Name", "名称", "名稱"},
    {"IP Address", "IP地址", "IP地址"},
    {"Port", "端口", "端口"},
    {"MachineNo", "机身编码", "機身編碼"},
    {"Version", "版本号", "版本號"},
    {"SubMask", "子网掩码", "子網掩碼"},
    {"GateWay", "网关", "網關"},
    {"DNSServer", "DNS服务器", "DNS服務器"},
    {"MAC Address", "MAC值", "MAC值"},
};
// These cover the same subjects as the first three entries of kWizardColumns, but the address
// heading is worded differently, so they are not a slice of that array.
const TLangText kFinderColumns[3] = {
    {"Series", "系列", "系列"}, {"Name", "名称", "名稱"}, {"IP", "IP 地址", "IP 地址"}};
// Index 0 is PPPoE, 1 dynamic and 2 fixed, so any index into this list depends on the order.
const TLangText kNetTypeItems[3] = {
    {"PPPoE", "ADSL虚拟拨号（PPPoE）", "ADSL虛擬撥號（PPPoE）"},
    {"Dynamic IP", "自动获取IP地址（动态IP）", "自動獲取IP地址（動態IP）"},
    {"Fixed IP", "固定的IP地址（静态IP）", "固定的IP地址（靜態IP）"},
};
// These are plain strings with no choice of language, so the list reads the same whichever
// language is shown. The order matches the texts in a row: English, Simplified, Traditional.
const char* const kLanguageItems[3] = {"English", "中文简体", "中文繁体"};
