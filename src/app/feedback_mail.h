#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace app {

// The address that receives feedback mail, set when the program is built.
#ifndef PINMARK_FEEDBACK_ADDRESS
#define PINMARK_FEEDBACK_ADDRESS "feedback@pinmark.invalid"
#endif
inline constexpr std::string_view FeedbackAddress = PINMARK_FEEDBACK_ADDRESS;

inline constexpr std::string_view FeedbackSubject = "Mail from Pinmark v1.0";
// Asks the writer, in Turkish and English, to keep the version line in the mail.
inline constexpr std::string_view FeedbackReminder =
    "Lütfen yandaki bilgileri mesajınıza dahil ediniz. / Please do not remove these "
    "informations.";

// Opens a "mailto:" link with the desktop's mail handler; false when none took it.
using MailLinkOpener = std::function<bool(const std::string& link)>;

// The "mailto:" link of a mail: the address (prefixed with "mailto:" unless it already
// starts so, in any letter case), then "?subject=" and "body=" parts for the texts that are
// not empty. The texts go in as they are, nothing percent-encoded.
std::string MailLink(std::string_view address, std::string_view subject, std::string_view body);

// The body of the feedback mail: the CAD program's version and the reminder to keep it.
std::string FeedbackBody(std::string_view acadVersion);

// Builds the link and hands it to `open`. False when it could not be opened (no opener, or
// no handler for "mailto:" links).
bool SendFeedbackMail(std::string_view address, std::string_view subject, std::string_view body,
                      const MailLinkOpener& open);

#ifdef _WIN32
// Hands a link (UTF-8) to the Windows shell's "open" verb as Unicode, so that letters outside
// the ANSI code page reach the mail program intact. False when the shell refuses it.
bool OpenLinkWithShell(const std::string& link);
#endif

}  // namespace app
