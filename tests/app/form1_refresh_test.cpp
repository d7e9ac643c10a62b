/*
 * Checks what Command5 does with the connection to AutoCAD: attach to a running one or start one,
 * compare the held drawing, layer and layout with the active ones, and read everything afresh when
 * something differs or a call fails. The tests read the outcome from the three labels, the form's
 * acadState and the recorded list of calls. Changes made as the user go through userApp and stay
 * out of that list. If AutoCAD can be neither found nor started, one message is shown and the
 * window stops reacting.
 */
#include "app/form1_scenario.h"

namespace app {
namespace {

using controls::MessageButtons;
using controls::MessageIcon;

class Form1RefreshTest : public Form1Scenario {
  protected:
    // The order is drawing, layout, layer, and the expected lists below follow it.
    std::vector<std::string> labels() const {
        return {form->LabelActiveFile.caption(), form->LabelActiveLayout.caption(),
                form->LabelActiveLayer.caption()};
    }
};

TEST_F(Form1RefreshTest, FirstRefreshShowsTheDrawingAndEnablesTheCommandsForGood) {
    host->start();
    form->Command5.click();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Drawing1.dxf", "Model", "0"}));
    EXPECT_EQ(form->acadState().AcadDocCount, 1);
    EXPECT_EQ(form->acadState().AcadLayoutCount, 3);
    EXPECT_EQ(form->acadState().AcadLayerCount, 1);
    EXPECT_TRUE(form->CommandAddBlock.enabled());
    // Visible and WindowState are written only for an AutoCAD the program started itself, so
    // neither may show up among the recorded calls.
    EXPECT_TRUE(form->Command3.enabled());
    // An AutoCAD that was already running is not touched in its window.
    EXPECT_EQ(recorder->count(automation::CallKind::Put, "Visible"), 0u);
    EXPECT_EQ(recorder->count(automation::CallKind::Put, "WindowState"), 0u);

    // The held references now point to an AutoCAD that has quit. The refresh replaces it without a
    // message, and the commands stay enabled throughout.
    host->quit();
    form->Command5.click();  // starts a new AutoCAD
    EXPECT_TRUE(form->CommandAddBlock.enabled());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(Form1RefreshTest, NothingChangedMakesOnlyTheQuickCheckAndRewritesTheLabels) {
    connect();
    // A copy, so the state before the refresh can be compared with the one after it;
    // form->acadState() itself returns the live state.
    const acad::ModuleAutoCAD before = form->acadState();
    // A false caption shows that the labels are written again even though the check finds no
    // change.
    form->LabelActiveFile.setCaption("stale");
    form->Command5.click();
    // clang-format off
    const std::vector<std::string> quickCheck = {
        "Call GetObject", "Get Documents", "Get Count", "Get ActiveDocument", "Get FullName",
        "Get FullName", "Get ActiveDocument", "Get Name", "Get Name", "Get ActiveDocument",
        "Get ActiveLayer", "Get Name", "Get Name", "Get ActiveDocument", "Get Layers", "Get Count",
        "Get ActiveDocument", "Get ActiveLayout", "Get Name", "Get Name", "Get ActiveDocument",
        "Get Layouts", "Get Count",
        // the three labels
        "Get Name", "Get Name", "Get Name"};
    // clang-format on
    EXPECT_EQ(recorder->trace(), quickCheck);
    const acad::ModuleAutoCAD& after = form->acadState();
    // The same objects, not merely equal names: a full refresh would have fetched new references.
    EXPECT_TRUE(after.AcadDoc.object() == before.AcadDoc.object());
    EXPECT_TRUE(after.AcadLayout.object() == before.AcadLayout.object());
    EXPECT_TRUE(after.AcadLayer.object() == before.AcadLayer.object());
    EXPECT_EQ(labels(), (std::vector<std::string>{"Drawing1.dxf", "Model", "0"}));
}

TEST_F(Form1RefreshTest, FailingCallsOfTheAttachAndOfTheQuickCheck) {
    // An error other than "AutoCAD is not running", so it must not lead to a new AutoCAD being
    // started.
    const automation::Error busy(automation::errors::HostError, "", "AutoCAD is busy");
    // Another failure of the attach than "not running": the AutoCAD held is checked as usual.
    connect();
    const acad::ModuleAutoCAD before = form->acadState();
    faults->failMember("GetObject", busy);
    form->Command5.click();
    EXPECT_TRUE(form->acadState().AcadApp.sameAs(before.AcadApp));
    EXPECT_TRUE(form->acadState().AcadDoc.object() == before.AcadDoc.object());
    // The quick check reads ActiveDocument six times, as its trace in the test above shows. A full
    // refresh after it would read it once more and make seven.
    EXPECT_EQ(recorder->count("ActiveDocument"), 6u);  // the quick check only
    EXPECT_EQ(recorder->count("CreateObject"), 0u);
    EXPECT_TRUE(messages.shown().empty());
    // Takes away the GetObject failure, which would otherwise hit the next refresh too.
    faults->reset();

    // A check whose call fails leads to the full refresh, whatever the check.
    recorder->clear();
    // Calls 1 to 4 are GetObject, Documents, Count and ActiveDocument. The failing fifth is
    // recorded as well; after it the trace goes on with the full refresh, which uses the attached
    // AutoCAD without a second GetObject.
    faults->failCall(5, busy);  // the active drawing's FullName
    form->Command5.click();
    // clang-format off
    const std::vector<std::string> fullRefresh = {
        "Call GetObject", "Get Documents", "Get Count", "Get ActiveDocument", "Get FullName",
        "Get Documents", "Get Count", "Get ActiveDocument", "Get Documents", "Get Count",
        "Get Layouts", "Get Count", "Get ActiveLayout", "Get Layers", "Get Count", "Get ActiveLayer",
        "Get Name", "Get Name", "Get Name"};
    // clang-format on
    EXPECT_EQ(recorder->trace(), fullRefresh);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Drawing1.dxf", "Model", "0"}));
    EXPECT_TRUE(messages.shown().empty());
}

// Every case changes one thing and expects the other labels to keep their values, apart from a new
// drawing, which starts with Model and layer 0 of its own.
TEST_F(Form1RefreshTest, LabelsFollowWhatTheUserMadeActive) {
    struct Case {
        const char* what;
        std::function<void(acad::Application&)> act;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"another drawing",
         [](acad::Application& app) { app.documents().add(); },
         {"Drawing2.dxf", "Model", "0"}},
        {"another layer",
         [](acad::Application& app) {
             acad::Document doc = app.activeDocument();
             doc.setActiveLayer(doc.layers().add("Notes"));
         },
         {"Drawing1.dxf", "Model", "Notes"}},
        {"another layout",
         [](acad::Application& app) {
             acad::Document doc = app.activeDocument();
             doc.setActiveLayout(doc.layouts().item("Layout1"));
         },
         {"Drawing1.dxf", "Layout1", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh AutoCAD for each case, so that one case's drawing, layer or layout cannot show
        // in the next one's labels.
        host->quit();
        connect();
        // Fetched after connect, because an application taken earlier would belong to the AutoCAD
        // that has just quit.
        acad::Application app = userApp();
        c.act(app);
        form->Command5.click();
        EXPECT_EQ(labels(), c.expected);
    }
}

// The new layer is not made active, so names and labels stay equal and the layer count, 1 held
// against 2 found, is the one difference. The stored count of 2 shows that the full refresh ran.
TEST_F(Form1RefreshTest, AnAddedLayerAloneMakesTheFullRefresh) {
    connect();
    userDocument().layers().add("Dims");
    form->Command5.click();
    EXPECT_EQ(form->acadState().AcadLayerCount, 2);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Drawing1.dxf", "Model", "0"}));
}

TEST_F(Form1RefreshTest, TwoDrawingsOfOneFileNameAreToldApartByTheirFolders) {
    host->start();
    // The added drawing becomes the active one, so the first refresh holds the drawing in /work/b.
    userApp().documents().add();
    drawingOf(0).path = "/work/a/site.dxf";
    drawingOf(1).path = "/work/b/site.dxf";
    form->Command5.click();
    const std::string first = form->acadState().AcadDoc.fullName();
    // Back to the drawing in /work/a. A check by file name alone would find "site.dxf" both times
    // and keep the old reference, and first would equal second.
    userApp().documents().list()[0].activate();
    form->Command5.click();
    const std::string second = form->acadState().AcadDoc.fullName();
    EXPECT_NE(first, second);
    EXPECT_EQ(form->LabelActiveFile.caption(), "site.dxf");
}

TEST_F(Form1RefreshTest, AutoCADWithoutADrawingGetsANewOne) {
    // Started with no drawing open, a state in which there is no active document to read.
    host->start(false);
    form->Command5.click();
    EXPECT_EQ(host->documentCount(), 1u);
    EXPECT_EQ(form->acadState().AcadDocCount, 1);
    EXPECT_EQ(form->LabelActiveFile.caption(), "Drawing1.dxf");
}

// Starting is the one case in which the program sets the window: visible, with state 3 for
// maximised.
TEST_F(Form1RefreshTest, AutoCADNotRunningIsStartedVisibleAndMaximised) {
    form->Command5.click();
    EXPECT_TRUE(host->running());
    EXPECT_TRUE(host->visible());
    EXPECT_EQ(host->windowState(), 3);
    EXPECT_EQ(labels()[1], "Model");
    EXPECT_EQ(programEnds, 0);
}

TEST_F(Form1RefreshTest, AutoCADNeitherRunningNorInstalledEndsTheProgramAfterOneMessage) {
    host->setInstalled(false);
    form->Command5.click();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0],
              (controls::ScriptedMessageBoxes::Shown{
                  "AutoCAD was not installed or ActiveX property is not available", "",
                  MessageButtons::Ok, MessageIcon::None}));
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(form->ended());
    EXPECT_FALSE(form->CommandAddBlock.enabled());
    EXPECT_TRUE(form->acadState().AcadApp.isNothing());
    // Nothing reacts any more.
    host->setInstalled(true);
    form->Command5.click();
    EXPECT_FALSE(host->running());
    EXPECT_EQ(messages.shown().size(), 1u);
}

TEST_F(Form1RefreshTest, AutoCADGoneForGoodReleasesEveryReferenceAndKeepsTheCounts) {
    connect();
    // The point has to be queued before the click that asks for it. The insertion fills
    // LastBlockRef, so that its release can be seen below.
    picker->pushPoint(0, 0, 0);
    form->CommandAddBlock.click();
    ASSERT_FALSE(form->acadState().LastBlockRef.isNothing());
    host->quit();
    host->setInstalled(false);
    form->Command5.click();
    EXPECT_EQ(programEnds, 1);
    const acad::ModuleAutoCAD& state = form->acadState();
    EXPECT_TRUE(state.AcadApp.isNothing());
    EXPECT_TRUE(state.AcadDoc.isNothing());
    EXPECT_TRUE(state.AcadLayout.isNothing());
    EXPECT_TRUE(state.AcadLayer.isNothing());
    EXPECT_TRUE(state.LastBlockRef.isNothing());
    // The counts are plain numbers from the last good refresh and stay as they were; only the
    // references are dropped.
    EXPECT_EQ(state.AcadDocCount, 1);
    EXPECT_EQ(state.AcadLayoutCount, 3);
    EXPECT_EQ(state.AcadLayerCount, 1);
}

TEST_F(Form1RefreshTest, ConnectionMessageHasATurkishText) {
    host->setInstalled(false);
    acad::ModuleAutoCAD state;
    // ConnectAcad is called without the form. With false as its last argument the text is Turkish,
    // where the form's own refresh shows the English one, and the end of the program arrives as a
    // ProgramEnded exception.
    acad::AcadEnvironment environment{runtime, messages, {}};
    EXPECT_THROW(acad::ConnectAcad(state, environment, false), acad::ProgramEnded);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text,
              "AutoCAD y\xC3\xBCkl\xC3\xBC de\xC4\x9Fil veya ActiveX \xC3\xB6zelli\xC4\x9Fi "
              "ta\xC5\x9Fimiyor.");
}

// A name that cannot be read, or an attach that fails for another reason than a missing
// AutoCAD (the connection then goes on with no application, and every later step fails
// too): one message, with the first failure's reason.
TEST_F(Form1RefreshTest, NamesThatCannotBeReadGiveOneMessageAndTheCommandsStayDisabled) {
    host->start();
    for (const char* failing : {"ActiveLayer", "GetObject"}) {
        SCOPED_TRACE(failing);
        // A new form for each failure, since commands once enabled would stay so and hide the
        // result.
        form = makeForm(numbers::NumberFormat::point());
        messages.clear();
        // Removes the ActiveLayer failure before the GetObject round, so that each round has a
        // single cause.
        faults->reset();
        faults->failMember(failing,
                           automation::Error(automation::errors::HostError, "", "AutoCAD is busy"));
        form->Command5.click();
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].text,
                  "Could not read the active drawing, layout and layer from AutoCAD.\n\nAutoCAD: "
                  "AutoCAD is busy");
        EXPECT_EQ(messages.shown()[0].title, "Tarvel Tools");
        EXPECT_FALSE(form->CommandAddBlock.enabled());
        // Unlike a missing AutoCAD, a failed reading does not end the program, and the user can
        // press refresh again.
        EXPECT_FALSE(form->ended());
    }
}

}  // namespace
}  // namespace app
