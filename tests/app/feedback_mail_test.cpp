#include "app/feedback_mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/form1.h"
#include "host/drawing_host.h"
#include "views/drawing_fixture.h"

namespace app {
namespace {

TEST(MailLinkTest, BuildsTheLinkAsGivenWithoutEncoding) {
    struct Case {
        std::string address, subject, body, link;
    };
    const Case cases[] = {
        {"a@b.org", "Hi", "text", "mailto:a@b.org?subject=Hi&body=text"},
        // The prefix, in any letter case, is not doubled.
        {"mailto:a@b.org", "Hi", "", "mailto:a@b.org?subject=Hi"},
        {"MailTo:a@b.org", "", "", "MailTo:a@b.org"},
        {"MAILTO:", "", "x", "MAILTO:?body=x"},
        // Shorter than the prefix, or the prefix elsewhere.
        {"mail", "", "", "mailto:mail"},
        {"x mailto:a@b.org", "", "", "mailto:x mailto:a@b.org"},
        {"", "", "", "mailto:"},
        {"", "S", "B", "mailto:?subject=S&body=B"},
        {"a@b.org", "", "only body", "mailto:a@b.org?body=only body"},
        // Characters a link would escape go in as they are.
        {"a@b.org", "a b/c:d?e&f=g#h%i+j\"k<l>", " 100% & more\r\n",
         "mailto:a@b.org?subject=a b/c:d?e&f=g#h%i+j\"k<l>&body= 100% & more\r\n"},
        // Letters outside ASCII, as UTF-8, untouched.
        {"çağrı@örnek.com.tr", "Öneri", "Lütfen ı ş ğ €",
         "mailto:çağrı@örnek.com.tr?subject=Öneri&body=Lütfen ı ş ğ €"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailLink(c.address, c.subject, c.body), c.link) << c.address;
}

TEST(MailLinkTest, TheFeedbackBodyStartsWithABlankAndFramesTheVersion) {
    EXPECT_EQ(FeedbackBody("24.1s"),
              " Acad Version: 24.1s Lütfen yandaki bilgileri mesajınıza dahil ediniz. / Please "
              "do not remove these informations.");
}

TEST(MailLinkTest, SendingHandsTheLinkToTheOpenerAndReportsWhetherItTookIt) {
    std::vector<std::string> opened;
    EXPECT_TRUE(SendFeedbackMail("a@b.org", "S", "", [&](const std::string& link) {
        opened.push_back(link);
        return true;
    }));
    EXPECT_FALSE(SendFeedbackMail("a@b.org", "", "B", [&](const std::string& link) {
        opened.push_back(link);
        return false;
    }));
    EXPECT_FALSE(SendFeedbackMail("a@b.org", "", "", nullptr));
    EXPECT_EQ(opened,
              (std::vector<std::string>{"mailto:a@b.org?subject=S", "mailto:a@b.org?body=B"}));
}

// The "?" label of the main window over the built-in drawing host.
class FeedbackLabelTest : public fixture::DrawingScenario, public ::testing::Test {
  protected:
    FeedbackLabelTest() {
        form.openMailLink = [this](const std::string& link) {
            links.push_back(link);
            return handlerSetUp;
        };
    }

    std::string expectedLink(std::string_view version) {
        return MailLink(FeedbackAddress, "Mail from Pinmark v1.0", FeedbackBody(version));
    }

    Form1 form{{runtime, messages, numbers::NumberFormat::point(), {}}};
    std::vector<std::string> links;
    bool handlerSetUp = true;
};

TEST_F(FeedbackLabelTest, TheLabelOpensTheMailWithTheConnectedVersion) {
    form.Command5.click();
    form.Label10.click();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], expectedLink(host::DrawingHost::VersionText));
    EXPECT_EQ(links[0].rfind("mailto:" + std::string(FeedbackAddress) +
                                 "?subject=Mail from Pinmark v1.0&body= Acad Version: ",
                             0),
              0u);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(FeedbackLabelTest, WithoutAConnectionOrAnAnswerTheMailStillOpens) {
    form.Label10.click();
    form.Command5.click();
    host->quit();
    form.Label10.click();
    EXPECT_EQ(links,
              (std::vector<std::string>{expectedLink("not connected"), expectedLink("unknown")}));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(FeedbackLabelTest, NoMailHandlerIsReportedWithTheAddress) {
    handlerSetUp = false;
    form.Label10.click();
    Form1 bare{{runtime, messages, numbers::NumberFormat::point(), {}}};
    bare.Label10.click();  // no opener at all
    ASSERT_EQ(messages.shown().size(), 2u);
    for (const auto& shown : messages.shown()) {
        EXPECT_EQ(shown.text.rfind(Form1::NoMailProgramText, 0), 0u);
        EXPECT_NE(shown.text.find(std::string(FeedbackAddress)), std::string::npos);
        EXPECT_EQ(shown.buttons, controls::MessageButtons::Ok);
    }
}

}  // namespace
}  // namespace app
