/*
 * Builds a "mailto:" link from an address, a subject and a body, and passes it to an opener
 * supplied by the caller.
 */
#include "app/feedback_mail.h"

#include <cctype>

namespace app {

std::string MailLink(std::string_view address, std::string_view subject, std::string_view body) {
    constexpr std::string_view scheme = "mailto:";
    // The length test comes first, so the loop cannot index past a short address.
    bool prefixed = address.size() >= scheme.size();
    for (std::size_t i = 0; prefixed && i < scheme.size(); ++i)
        prefixed = std::tolower(static_cast<unsigned char>(address[i])) == scheme[i];

    std::string link = prefixed ? std::string() : std::string(scheme);
    link += address;
    if (!subject.empty()) {
        link += "?subject=";
        link += subject;
    }
    if (!body.empty()) {
        // Without a subject the body opens the query itself: "?body=" instead of "&body=".
        link += subject.empty() ? "?" : "&";
        link += "body=";
        link += body;
    }
    return link;
}

std::string FeedbackBody(std::string_view acadVersion) {
    std::string body = " Acad Version: ";
    body += acadVersion;
    body += " ";
    body += FeedbackReminder;
    return body;
}

bool SendFeedbackMail(std::string_view address, std::string_view subject, std::string_view body,
                      const MailLinkOpener& open) {
    const std::string link = MailLink(address, subject, body);
    // An empty opener gives false without being called.
    return open && open(link);
}

}  // namespace app
