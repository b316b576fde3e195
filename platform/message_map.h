// A dialog's message map: a declarative table that binds button clicks (by
// control id), timers and close to member handlers.
//
//   BEGIN_MESSAGE_MAP(CMyDlg)
//     ON_WM_CLOSE()
//     ON_WM_TIMER()
//     ON_BN_CLICKED(1006, &CMyDlg::OnBnClickedAdd)
//   END_MESSAGE_MAP()
#pragma once

#include <span>

#include "afxdefs.h"

class CDialogEx;

enum class MessageKind { Clicked, Timer, Close, Cancel };

struct MessageMapEntry {
  MessageKind kind;
  int id;  // control id for Clicked, unused otherwise
  void (*invoke)(CDialogEx& dialog, UINT_PTR arg);
};

using MessageMap = std::span<const MessageMapEntry>;

namespace message_map_detail {
template <typename F>
struct MemberOf;
template <typename C, typename... A>
struct MemberOf<void (C::*)(A...)> {
  using Class = C;
};

template <auto Handler>
void InvokeNoArg(CDialogEx& dialog, UINT_PTR) {
  using C = typename MemberOf<decltype(Handler)>::Class;
  (static_cast<C&>(dialog).*Handler)();
}
template <auto Handler>
void InvokeTimer(CDialogEx& dialog, UINT_PTR id) {
  using C = typename MemberOf<decltype(Handler)>::Class;
  (static_cast<C&>(dialog).*Handler)(id);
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
#define ON_BN_CLICKED(id, handler) \
  {MessageKind::Clicked, (id), &message_map_detail::InvokeNoArg<handler>},
#define END_MESSAGE_MAP()      \
  }                            \
  ;                            \
  return MessageMap(kEntries); \
  }
