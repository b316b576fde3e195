/*
 * Describes the two dialogs as data. Each function builds its template on the first call and
 * returns a reference to that same object from then on, so a caller can hold it without owning it.
 * The control ids link these entries to the window code that sets their texts and handles their
 * clicks.
 */
#include "server_templates.h"

const DialogTemplate& ServerDialogTemplate() {
  // The four numbers are x, y, width and height. The list ends at 7 + 161 = 168, where the
  // progress line starts; that line ends at 176, where the status line starts. Both span 132 to
  // 257, between the delete button's end at 121 and the start button at 263.
  static const DialogTemplate tmpl{
      .id = IDD_TESSELSERVER_DIALOG,
      .caption = u"小型网络Tessel服务端软件",
      .pointSize = 9,
      .cx = 319,
      .cy = 203,
      .minimizeBox = true,
      .taskbarButton = true,
      .controls =
          {
              {IDC_ITEM_LIST, ControlKind::ListView, u"", 7, 7, 306, 161},
              {IDC_ADD_ITEM, ControlKind::DefPushButton, u"添加一个投票", 7, 172, 51, 15},
              {IDC_DELETE_ITEM, ControlKind::PushButton, u"删除选中的投票", 61, 172, 60, 15},
              {IDC_START_VOTE, ControlKind::PushButton, u"开始投票", 263, 172, 51, 15},
              {-1, ControlKind::GroupBox, u"", 5, 185, 308, 17},
              {IDC_ADDRESS, ControlKind::Static, u"Static", 7, 191, 217, 8},
              {IDC_ONLINE_COUNT, ControlKind::Static, u"当前在线人数:0", 225, 191, 86, 8, true},
              {IDC_STATUS, ControlKind::Static, u"", 132, 176, 125, 8, true},
              // Just above the status line, beside the buttons; told politely,
              // at most every 2 s, as ballots come in.
              {IDC_VOTE_PROGRESS, ControlKind::Static, u"", 132, 168, 125, 8, true, 2000},
          },
      .focusOnDisable = IDC_ITEM_LIST,
  };
  return tmpl;
}

const DialogTemplate& AddDialogTemplate() {
  // The add button is the default one, so Enter in the edit field presses it.
  static const DialogTemplate tmpl{
      .id = IDD_ADD_DIALOG,
      .caption = u"增加投票项目",
      .pointSize = 8,
      .cx = 187,
      .cy = 68,
      .minimizeBox = false,
      .taskbarButton = false,
      .controls =
          {
              {-1, ControlKind::Static, u"输入新投票的项目名称：", 8, 7, 101, 8},
              {IDC_NEW_NAME, ControlKind::Edit, u"", 7, 19, 171, 14},
              {IDC_ADD_THIS, ControlKind::DefPushButton, u"增加此项目", 37, 37, 108, 19},
              {IDC_FEEDBACK, ControlKind::Static, u"", 7, 57, 173, 8, true},
          },
  };
  return tmpl;
}
