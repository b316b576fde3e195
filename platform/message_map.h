// A dialog's message map: a declarative table that binds button clicks and
// menu commands (by id), timers, close and context menus to member handlers.
//
//   BEGIN_MESSAGE_MAP(CMyDlg)
//     ON_WM_CLOSE()
//     ON_WM_TIMER()
//     ON_WM_CONTEXTMENU()                 // OnContextMenu(int controlId, CPoint point)
//     ON_BN_CLICKED(1006, &CMyDlg::OnBnClickedAdd)
//     ON_COMMAND(32771, &CMyDlg::OnEndRound)
//   END_MESSAGE_MAP()
#pragma once

#include <cstdint>
#include <span>

#include "afxdefs.h"

class CDialogEx;

enum class MessageKind { Clicked, Timer, Close, Cancel, ContextMenu, Command };

struct MessageMapEntry {
  MessageKind kind;
  int id;  // control id for Clicked, command id for Command, unused otherwise
  void (*invoke)(CDialogEx& dialog, int id, UINT_PTR arg);
};

// A context menu's point travels in the message's argument.
inline UINT_PTR PackPoint(CPoint point) {
  return static_cast<UINT_PTR>(static_cast<std::uint32_t>(point.x)) |
         static_cast<UINT_PTR>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(point.y))
                               << 32);
}
inline CPoint UnpackPoint(UINT_PTR arg) {
  const auto bits = static_cast<std::uint64_t>(arg);
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32))};
}

using MessageMap = std::span<const MessageMapEntry>;

namespace message_map_detail {
template <typename F>
struct MemberOf;
template <typename C, typename... A>
struct MemberOf<void (C::*)(A...)> {
  using Class = C;
};

template <auto Handler>
void InvokeNoArg(CDialogEx& dialog, int, UINT_PTR) {
  using C = typename MemberOf<decltype(Handler)>::Class;
  (static_cast<C&>(dialog).*Handler)();
}
template <auto Handler>
void InvokeTimer(CDialogEx& dialog, int, UINT_PTR id) {
  using C = typename MemberOf<decltype(Handler)>::Class;
  (static_cast<C&>(dialog).*Handler)(id);
}
template <auto Handler>
void InvokeContextMenu(CDialogEx& dialog, int controlId, UINT_PTR point) {
  using C = typename MemberOf<decltype(Handler)>::Class;
  (static_cast<C&>(dialog).*Handler)(controlId, UnpackPoint(point));
}
}  // namespace message_map_detail

#define DECLARE_MESSAGE_MAP() \
 protected:                   \
  MessageMap GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass)            \
  MessageMap theClass::GetMessageMap() const { \
    using ThisClass = theClass;                \
    static const MessageMapEntry kEntries[] = {
#define ON_WM_CLOSE() \
  {MessageKind::Close, 0, &message_map_detail::InvokeNoArg<&ThisClass::OnClose>},
#define ON_WM_TIMER() \
  {MessageKind::Timer, 0, &message_map_detail::InvokeTimer<&ThisClass::OnTimer>},
#define ON_WM_CONTEXTMENU() \
  {MessageKind::ContextMenu, 0, &message_map_detail::InvokeContextMenu<&ThisClass::OnContextMenu>},
#define ON_BN_CLICKED(id, handler) \
  {MessageKind::Clicked, (id), &message_map_detail::InvokeNoArg<handler>},
#define ON_COMMAND(id, handler) \
  {MessageKind::Command, (id), &message_map_detail::InvokeNoArg<handler>},
#define END_MESSAGE_MAP()      \
  }                            \
  ;                            \
  return MessageMap(kEntries); \
  }
