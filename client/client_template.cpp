#include "client_template.h"

const DialogTemplate& ClientDialogTemplate() {
  static const DialogTemplate kTemplate = {
      .id = IDD_TESSELCLIENT_DIALOG,
      .caption = u"小型网络Tessel客户端",
      .pointSize = 9,
      .cx = 341,
      .cy = 199,
      .minimizeBox = true,
      .taskbarButton = true,
      .controls =
          {
              {-1, ControlKind::Static, u"服务器IP地址：", 7, 8, 48, 8},
              {IDC_SERVER_ADDRESS, ControlKind::IpAddress, u"", 58, 7, 100, 12},
              {-1, ControlKind::Static, u"端口号：", 167, 8, 28, 8},
              {IDC_PORT, ControlKind::Edit, u"", 199, 7, 37, 12},
              {IDC_CONNECT, ControlKind::PushButton, u"连接", 241, 6, 44, 13},
              {IDC_DISCONNECT, ControlKind::PushButton, u"断开", 290, 6, 44, 13},
              {IDC_ITEMS, ControlKind::ListView, u"", 7, 23, 327, 155},
              {IDC_VOTE, ControlKind::PushButton, u"投票", 284, 178, 50, 14},
          },
      // Not "断开": after "投票" a second Enter would end the connection.
      // Quiet: the results, due at once for the last voter, are heard
      // before anything else.
      .focusOnDisable = IDC_ITEMS,
      .quietFocusOnDisable = true,
  };
  return kTemplate;
}
