/*
 * Runs the main window: connecting to AutoCAD, inserting annotation blocks, searching them into a
 * list, exporting that list to Excel and applying an edited workbook. The constructor sets the
 * controls up and connects their events through handle, which drops events once the program has
 * ended and shows automation errors that no step caught. Connecting, inserting, searching and
 * applying begin with RefreshAcad, which renews the references in acad_ that the later steps read.
 * The search leaves its rows in ListView1, where sorting, the export and the jump to a block pick
 * them up.
 */
#include "app/form1.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include "acad/block_kinds.h"
#include "acad/blocks/definitions.h"
#include "acad/xdata_record.h"
#include "app/apply_workbook.h"
#include "app/feedback_mail.h"
#include "host/xlsx_reader.h"
#include "numbers/numeric_text.h"
#include "views/drift_check.h"
#include "views/go_to_block.h"
#include "views/list_procedures.h"
#include "views/search.h"
#include "views/tree_procedures.h"

namespace app {

using controls::MessageAnswer;
using controls::MessageButtons;
using controls::MessageIcon;

// environment_ is built from messages_, and acadEnvironment_ from environment_, so they must be
// initialized in this order. C++ takes that order from the members' declaration in the class, not
// from this list.
Form1::Form1(Form1Environment environment)
    : messages_(environment.messages, busy),
      environment_{environment.runtime, messages_, std::move(environment.numberFormat),
                   std::move(environment.endProgram)},
      acadEnvironment_{environment_.runtime, environment_.messages, {}} {
    // Marks the form as ended before calling the host, so that handle already drops events that
    // arrive while the host shuts down. The callback captures this and is valid only while the
    // form stays at its address.
    acadEnvironment_.endProgram = [this] {
        ended_ = true;
        if (environment_.endProgram) environment_.endProgram();
    };
    // Must precede the selection of the first kind below: the Click it raises needs its handler
    // connected, or the kind rule would not be applied at the start.
    setUpControls();

    // 1. Top-left of the screen, compact size.
    place_ = {0, 0, CompactWidth, CompactHeight};
    // 2. The tree's pictures.
    TreeView1.setImageList(ImageList1);
    views::AddResultImages(*ImageList1);
    // 3. The kinds, in the table's order.
    for (const acad::BlockKind& kind : acad::BlockKinds)
        ComboBlkNames.addItem(std::string(kind.blockName));
    // 4. Selecting the first kind raises Click, which applies the kind rule.
    ComboBlkNames.setListIndex(0);
    // 5. The scale as the box holds it at start.
    acad_.BlockScale = numbers::checkedToDouble(TextSCALE.text());
    // The results list's display options.
    views::SetListViewStyle(ListView1, false, true, true, true, true, false, true);
}

// Sets the fixed properties first and connects the handlers last, so that nothing set here can run
// a handler of the form before it is ready.
void Form1::setUpControls() {
    for (controls::Control* control :
         std::initializer_list<controls::Control*>{&Label2,
                                                   &TextAttributeValue,
                                                   &Label3,
                                                   &TextxDataString,
                                                   &Label4,
                                                   &TextxDataDouble,
                                                   &Label5,
                                                   &TextxDataLong,
                                                   &LabelxDataAttribute,
                                                   &Label6,
                                                   &Label7,
                                                   &LabelActiveFile,
                                                   &Label8,
                                                   &LabelActiveLayout,
                                                   &Label9,
                                                   &LabelActiveLayer,
                                                   &Label12,
                                                   &LabelLastPoint,
                                                   &CheckIfExists,
                                                   &CheckUnVisible,
                                                   &Label11,
                                                   &TextSCALE,
                                                   &Label10,
                                                   &CommandAddBlock}) {
        control->setContainer(FrameAdd.name());
    }
    for (controls::Control* control : std::initializer_list<controls::Control*>{
             &OptionSearcActiveDWG, &OptionSearchWindow, &OptionSearchFolder, &CheckSearchInDwg,
             &CheckSearchInDxf, &CommandBrowseFolder, &Command5, &Command3}) {
        control->setContainer(FrameSearch.name());
    }

    // Just a starting state: applyKindRule locks or frees the box by the selected kind.
    TextAttributeValue.setLocked(true);
    LabelxDataAttribute.setSingleBorder(true);
    LabelxDataAttribute.setWordWrap(true);
    LabelxDataAttribute.setForeColor({192, 0, 0});
    Label6.setWordWrap(true);
    LabelActiveFile.setSingleBorder(true);
    LabelActiveFile.setForeColor({0, 192, 0});
    LabelActiveLayout.setSingleBorder(true);
    LabelActiveLayout.setForeColor({255, 128, 0});
    LabelActiveLayer.setSingleBorder(true);
    LabelActiveLayer.setForeColor({192, 0, 192});
    LabelLastPoint.setSingleBorder(true);
    LabelLastPoint.setForeColor({0, 0, 255});
    TextSCALE.setAlignment(controls::TextAlignment::Right);
    Label10.setAlignment(controls::TextAlignment::Center);
    Label10.setForeColor({0, 0, 255});
    Label10.setBold(true);
    // Adding and searching wait for a first successful connection; Command5_Click enables both
    // buttons.
    CommandAddBlock.setEnabled(false);
    Command3.setEnabled(false);

    controls::OptionButton::group(
        {&OptionSearcActiveDWG, &OptionSearchWindow, &OptionSearchFolder});
    OptionSearcActiveDWG.setValue(true);
    // The folder search is not offered: these stay greyed and do nothing.
    OptionSearchFolder.setEnabled(false);
    CheckSearchInDwg.setEnabled(false);
    CheckSearchInDxf.setEnabled(false);
    CommandBrowseFolder.setEnabled(false);

    ComboBlkNames.Click.connect([this] { handle([this] { applyKindRule(); }); });
    // Never keeps the focus.
    ComboBlkNames.Validate.connect([this](bool&) { handle([this] { applyKindRule(); }); });
    // The label mirrors the attribute box. AttachXDataToBlock reads the record's initial value
    // from this caption, so dropping the link would change what is written to the drawing.
    TextAttributeValue.Change.connect(
        [this] { handle([this] { LabelxDataAttribute.setCaption(TextAttributeValue.text()); }); });
    Command5.Click.connect([this] { handle([this] { Command5_Click(); }); });
    CommandAddBlock.Click.connect([this] { handle([this] { CommandAddBlock_Click(); }); });
    Command3.Click.connect([this] { handle([this] { Command3_Click(); }); });
    Command4.Click.connect([this] { handle([this] { Command4_Click(); }); });
    Command1.Click.connect([this] { handle([this] { Command1_Click(); }); });
    Command2.Click.connect([this] { handle([this] { Command2_Click(); }); });
    MenuApplyWorkbook.Click.connect([this] { handle([this] { MenuApplyWorkbook_Click(); }); });
    Label10.Click.connect([this] { handle([this] { Label10_Click(); }); });
    // Capturing the header by reference is fine because handle runs the function before it
    // returns.
    ListView1.onColumnClick = [this](controls::ColumnHeader& header) {
        handle([this, &header] { ListView1_ColumnClick(header); });
    };
    ListView1.onDoubleClick = [this] { handle([this] { ListView1_DblClick(); }); };
}

// Changes the size alone; the window's corner stays where it is.
void Form1::setCompactSize() {
    place_.width = CompactWidth;
    place_.height = CompactHeight;
}

void Form1::setFullSize() {
    place_.width = FullWidth;
    place_.height = FullHeight;
}

// Every control event connected by the form comes through here. Exceptions other than the two
// types caught below pass on to the caller, so a command that can meet them has to catch them
// itself, as the workbook apply does with std::exception.
void Form1::handle(const std::function<void()>& handler) {
    if (ended_) return;
    try {
        handler();
    } catch (const acad::ProgramEnded&) {
        ended_ = true;
    } catch (const automation::Error& error) {
        // The last guard: a failure no step handles stops the command, not the program.
        showFailure("The command could not be completed.", error);
    }
}

// With the source "AutoCAD" and the text "Busy" the message ends in "AutoCAD: Busy". An empty
// source is replaced by the program's title, an empty text by what().
void Form1::showFailure(std::string_view what, const automation::Error& error) {
    // The reason is headed by where it came from: AutoCAD, Excel, or the program itself.
    std::string text(what);
    text += "\n\n";
    text += error.source().empty() ? std::string(MessageTitle) : error.source();
    text += ": ";
    text += error.text().empty() ? std::string(error.what()) : error.text();
    environment_.messages.show(text, std::string(MessageTitle), MessageButtons::Ok,
                               MessageIcon::Critical);
}

// Locks the box for the elevation kind, whose value CommandAddBlock_Click takes from the picked
// point, and frees it for the others. Each run replaces the box's text, so a typed value does not
// survive it.
void Form1::applyKindRule() {
    if (ComboBlkNames.text() == acad::ElevationBlockName) {
        TextAttributeValue.setLocked(true);
        TextAttributeValue.setText(std::string(ElevationPlaceholder));
    } else {
        TextAttributeValue.setLocked(false);
        TextAttributeValue.setText("");
    }
}

// Reading the three names doubles as the test of the connection: a reference that could not be
// obtained throws when it is asked for its name. The user has been told by the time false is
// returned, so callers simply leave. If the layout fails, the file label already shows the new
// drawing while the other two keep their old captions.
bool Form1::RefreshAcad() {
    acad::ConnectAcad(acad_, acadEnvironment_, true);
    try {
        LabelActiveFile.setCaption(acad_.AcadDoc.name());
        LabelActiveLayout.setCaption(acad_.AcadLayout.name());
        LabelActiveLayer.setCaption(acad_.AcadLayer.name());
    } catch (const automation::Error& error) {
        // A reference the connection could not get is reported with AutoCAD's own reason.
        const bool missing = error.number() == automation::errors::ObjectRequired;
        showFailure("Could not read the active drawing, layout and layer from AutoCAD.",
                    missing && acad_.connectFailure ? *acad_.connectFailure : error);
        return false;
    }
    return true;
}

// Losing the connection later does not disable the buttons here, which is why adding and searching
// refresh it again themselves.
void Form1::Command5_Click() {
    if (!RefreshAcad()) return;
    CommandAddBlock.setEnabled(true);
    Command3.setEnabled(true);
}

// The functions read the controls when they are called, not when the context is built, and they
// capture this, so the context must not outlive the form.
acad::PlacementContext Form1::placementContext() {
    acad::PlacementContext context;
    context.selectedKind = [this] { return ComboBlkNames.text(); };
    context.makeInvisible = [this] { return CheckUnVisible.value() != 0; };
    context.defineKindBlock = acad::blocks::DefineKindBlock;
    return context;
}

// True means go on: either no duplicate was found or the user answered Yes. The walk covers the
// active layout's block alone and compares the first attribute's text exactly, so "A1" and "a1"
// count as different values.
bool Form1::confirmDuplicate(const std::string& blockName, const std::string& value) {
    acad::BlockReference duplicate;
    std::string duplicateValue;
    acad_.AcadLayout.block().forEachEntity([&](const acad::Entity& entity) {
        // In this callback true continues the walk and false ends it. The type is tested first
        // because the calls below apply to block references only.
        if (entity.objectName() != "AcDbBlockReference") return true;
        acad::BlockReference reference(entity);
        if (reference.name() != blockName || !reference.hasAttributes()) return true;
        std::vector<acad::AttributeReference> attributes = reference.getAttributes();
        if (attributes.empty()) return true;
        std::string text = attributes[0].textString();
        if (text != value) return true;
        duplicate = reference;
        duplicateValue = std::move(text);
        // One match is enough for the question, so the rest of the layout is not read.
        return false;
    });
    if (duplicate.isNothing()) return true;
    const std::string question = "A block object: " + duplicate.name() +
                                 " has the same attribute value of " + duplicateValue + "\r" +
                                 "Do you want to create a new one with the same attribute value ?";
    // No, Cancel and any other answer all stop the insert.
    return environment_.messages.show(question, std::string(MessageTitle),
                                      MessageButtons::YesNoCancel,
                                      MessageIcon::Information) == MessageAnswer::Yes;
}

// Steps run in order and the first that fails ends the command. The input checks stand before the
// pick, and the pick before the insert, so a rejected value costs the user no pick and puts no
// block in the drawing.
void Form1::CommandAddBlock_Click() {
    const std::string title(MessageTitle);
    // 1.
    if (!RefreshAcad()) return;

    // 2. Only in the world coordinate system.
    try {
        // AutoCAD's WORLDUCS is 0 when the current user coordinate system differs from the world
        // one.
        if (acad_.AcadDoc.getVariable("WORLDUCS").toDouble() == 0) {
            environment_.messages.show("Switch to WCS and try again.", title, MessageButtons::Ok,
                                       MessageIcon::Information);
            return;
        }
    } catch (const automation::Error& error) {
        showFailure("Could not check the coordinate system of the active drawing.", error);
        return;
    }

    // 3.-6. The inputs; the checks work on copies of the texts.
    if (TextAttributeValue.text().empty()) {
        environment_.messages.show("ENTER ATTRIBUTE VALUE", title, MessageButtons::Ok,
                                   MessageIcon::Warning);
        return;
    }
    // The default goes into the box itself, not into a local value, because AttachXDataToBlock
    // reads the box again after the insert. The whole number below is treated the same way.
    if (TextxDataDouble.text().empty()) {
        TextxDataDouble.setText("0.0");
    } else if (std::string copy = TextxDataDouble.text(); !numbers::IsValidDouble(copy)) {
        TextxDataDouble.setText(std::string(InvalidValueText));
        return;
    }
    if (TextxDataLong.text().empty()) {
        TextxDataLong.setText("0");
    } else if (std::string copy = TextxDataLong.text();
               !numbers::IsValidLong(copy, environment_.numberFormat)) {
        TextxDataLong.setText(std::string(InvalidValueText));
        return;
    }
    // AutoCAD refuses a scale of 0, so it is refused here, with the scale check's mark.
    std::string scaleText = TextSCALE.text();
    // The check comes first and the conversion then takes scaleText as the check left it; the
    // short circuit keeps an invalid text from being converted. "abc" becomes "?abc?" and "0"
    // becomes "?0?" in the box, and the command stops.
    if (!numbers::IsValidDouble(scaleText) || numbers::checkedToDouble(scaleText) == 0) {
        TextSCALE.setText("?" + TextSCALE.text() + "?");
        return;
    }

    // 7.
    acad_.BlockScale = numbers::checkedToDouble(scaleText);
    // A negative scale is replaced, not mirrored: -2 becomes 1.0, the box shows "1.0" and the
    // command goes on.
    if (acad_.BlockScale < 0) {
        acad_.BlockScale = 1.0;
        TextSCALE.setText("1.0");
    }

    const std::string blockName = ComboBlkNames.text();
    // An elevation's value is unknown until the point is picked, so this kind skips the duplicate
    // question and gets its text after the pick.
    const bool elevation = blockName == acad::ElevationBlockName;

    // 8. The duplicate question.
    if (!elevation && CheckIfExists.checked()) {
        try {
            if (!confirmDuplicate(blockName, TextAttributeValue.text())) return;
        } catch (const automation::Error& error) {
            showFailure(
                "Could not look for blocks with the same attribute value in the active "
                "layout.",
                error);
            return;
        }
    }

    // 9.
    acad::Point3 point{};
    // Without a point the command ends here, with the boxes as they were.
    if (!acad::PickInsertionPoint(acad_, *this, point)) return;

    // 10., 11.
    const numbers::NumberFormat& format = environment_.numberFormat;
    // The point (1, 2.5, 0) reads "(1.00;2.50;0.00)" with a "." separator; semicolons keep the
    // parts distinct where the decimal separator is a comma.
    LabelLastPoint.setCaption("(" + numbers::formatTwoDecimals(point[0], format) + ";" +
                              numbers::formatTwoDecimals(point[1], format) + ";" +
                              numbers::formatTwoDecimals(point[2], format) + ")");
    // Has to happen before PlaceBlock, which is given the box's text as the attribute value.
    if (elevation) {
        TextAttributeValue.setText(numbers::elevationText(point[2], format));
    }

    // 12., 13. The record goes only onto a reference inserted just now. Without one, the
    // boxes keep what the user typed for the next try.
    acad::Placement placement;
    // PlaceBlock can miss in three ways: it throws, which is reported as an unreadable text size;
    // it returns a failure, which is shown as such; or it returns neither a failure nor an insert,
    // which ends the command without a message.
    try {
        placement = acad::PlaceBlock(acad_, point, ComboBlkNames.text(), TextAttributeValue.text(),
                                     placementContext());
    } catch (const automation::Error& error) {
        showFailure("Could not read the text size of the active drawing.", error);
        return;
    }
    if (placement.failure) {
        showFailure("The block was not inserted.", *placement.failure);
        return;
    }
    // acad_.LastBlockRef is used next; without a new insert it could still name an earlier block,
    // whose record would then be overwritten.
    if (!placement.inserted) return;
    try {
        // If this fails the block stays in the drawing without its new record, and the boxes are
        // not emptied, so the typed values are still there.
        AttachXDataToBlock(acad_.LastBlockRef);
    } catch (const automation::Error& error) {
        showFailure("The block was inserted, but its xData record could not be written.", error);
        return;
    }

    // 14.
    TextxDataDouble.setText("");
    TextxDataLong.setText("");
    TextxDataString.setText("");
}

// Expects both number boxes to hold texts that CommandAddBlock_Click has checked or filled with
// "0.0" and "0"; the results of the checks are therefore not tested again here.
void Form1::AttachXDataToBlock(const acad::BlockReference& reference) {
    // The number boxes passed their checks; they are read by the same rules in every region.
    std::string real = TextxDataDouble.text();
    std::string whole = TextxDataLong.text();
    numbers::IsValidDouble(real);
    numbers::IsValidLong(whole);
    acad::RecordValues values;
    // Taken from the mirror label. For an elevation this is the text computed from the picked
    // point, since the box was set before the insert.
    values.initialValue = LabelxDataAttribute.caption();
    values.text = TextxDataString.text();
    values.real = numbers::checkedToDouble(real);
    values.whole = numbers::checkedToLong(whole);
    acad::writeRecord(reference, values);
}

// --- the results ---

void Form1::Command3_Click() {
    // Lives until the command returns, so the early return below ends the wait as well. The window
    // has already grown by then and keeps its full size even if the connection fails.
    WaitCursorMessages::Wait wait(messages_);
    setFullSize();
    if (!RefreshAcad()) return;
    views::SearchBlocks(views_, acad_,
                        OptionSearchWindow.value() ? views::SearchScope::AllWindows
                                                   : views::SearchScope::ActiveDrawing,
                        ListView1, TreeView1, environment_.messages, searchProgress,
                        environment_.numberFormat);
    // Works on the rows now in ListView1, so it has to follow the search.
    if (markDriftedRows) views::MarkDriftedRows(acad_, ListView1, environment_.numberFormat);
}

void Form1::Command4_Click() {
    views::CollapseTree(TreeView1);
}

void Form1::Command1_Click() {
    setCompactSize();
}

// Exports the rows as ListView1 holds them, without refreshing the AutoCAD connection first. The
// handles come from whatever application acad_ refers to; if that does not answer, the rows are
// exported without handles.
void Form1::Command2_Click() {
    WaitCursorMessages::Wait wait(messages_);
    excel::ConnectExcel(excel_, environment_.runtime);
    exportPace_.begin();
    const auto progress = [this](int row, int rowCount) {
        // Without a listener the pace is not consulted. It is told when the row is the last one,
        // because the end of the export is a case of its own.
        if (exportProgress && exportPace_.due(row == rowCount))
            exportProgress->exporting(row, rowCount);
    };
    excel::ExportWindow window{environment_.messages, focusMainWindow, progress};
    // The list has no handles: each row's is read from its drawing by the row's object ID,
    // for the values the export keeps beside the list. A row whose drawing or block is gone
    // is kept without (an apply then refuses it).
    auto drawings = std::make_shared<std::map<std::string, acad::Document>>();
    // Shared pointers, because copying a std::function copies its captures: every copy of handleOf
    // then uses the same map and the same flag.
    auto listed = std::make_shared<bool>(false);
    window.handleOf = [this, drawings, listed](const controls::ListItem& item) -> std::string {
        try {
            // The flag is set before the drawings are listed, so they are listed at most once. If
            // AutoCAD fails during the listing, this row gets no handle and later rows use what
            // was gathered until then.
            if (!*listed) {
                *listed = true;
                for (const acad::Document& drawing : acad_.AcadApp.documents().list())
                    drawings->emplace(views::drawingPathName(drawing.fullName(), drawing.name()),
                                      drawing);
            }
            auto drawing = drawings->find(item.subItem(views::DrawingColumn));
            if (drawing == drawings->end()) return "";
            std::int64_t id = 0;
            const std::string& text = item.text();
            // The whole text must be a number: "12a" stops the parse at "a", short of the end, and
            // gives no handle.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
            if (error != std::errc() || end != text.data() + text.size()) return "";
            return drawing->second.objectIdToObject(id).handle();
        } catch (const automation::Error&) {
            return "";
        }
    };
    excel::ExportListToExcel(excel_, ListView1, window);
}

// --- the apply of an edited workbook ---

void Form1::MenuApplyWorkbook_Click() {
    // Does nothing without a file chooser, and an empty path means that no workbook was chosen.
    if (!chooseWorkbook) return;
    const std::optional<std::string> path = chooseWorkbook();
    if (!path) return;
    const std::string title(ApplyTitle);
    // Declared outside the block below so that it survives the wait cursor and can be shown
    // afterwards.
    std::string text;
    {
        // The report shows after the wait cursor has ended.
        WaitCursorMessages::Wait wait(messages_);
        if (!RefreshAcad()) return;
        // The list this window exports names its marks by object ID, not by handle: each
        // row's handle is read from its open drawing by the ID.
        std::map<std::string, acad::Document> drawings;
        for (const acad::Document& drawing : acad_.AcadApp.documents().list())
            drawings.emplace(views::drawingPathName(drawing.fullName(), drawing.name()), drawing);
        // Holds the drawings by reference, so it may be called only inside this block, where
        // readWorkbookRows uses it.
        const IdToHandle handleOfId = [&drawings](const std::string& drawing,
                                                  const std::string& id) -> std::string {
            auto found = drawings.find(drawing);
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
            if (found == drawings.end() || error != std::errc() || end != id.data() + id.size())
                return "";
            // An ID that AutoCAD cannot resolve gives an empty handle instead of ending the whole
            // apply; triageRows then refuses just that row.
            try {
                return found->second.objectIdToObject(number).handle();
            } catch (const automation::Error&) {
                return "";
            }
        };
        WorkbookRows rows;
        // Catches std::exception because readWorkbookRows reports an unsuitable workbook with
        // std::runtime_error, which handle would let through. Nothing has been written to a
        // drawing at this point.
        try {
            rows = readWorkbookRows(host::readXlsx(*path), handleOfId);
        } catch (const std::exception& error) {
            environment_.messages.show(
                "The workbook could not be applied.\n\n" + *path + ":\n" + error.what(), title,
                MessageButtons::Ok, MessageIcon::Warning);
            return;
        }

        applyPace_.begin();
        const auto progress = [this](std::size_t k, std::size_t n, const std::string& drawing) {
            // k counts from 1, so k == n marks the last drawing with edits.
            if (applyProgress && applyPace_.due(k == n))
                applyProgress->applying(static_cast<int>(k), static_cast<int>(n), drawing);
        };
        // The edits point into rows while this runs, so rows must stay unchanged until the report
        // is back.
        const std::vector<ReportLine> report =
            applyToOpenDrawings(rows, acad_.AcadApp, environment_.numberFormat, progress);

        text = "Workbook: " + *path + "\n";
        // The drawing and handle columns are left out of this note: they identify the row and are
        // not values that could be taken as unchanged. A list matched by ID has no Handle column
        // at all.
        for (const std::string& column : rows.missingColumns)
            if (column != excel::KeptCaptions[excel::KeptDrawing] &&
                column != excel::KeptCaptions[excel::KeptHandle])
                text += "The sheet " + quoted(rows.listSheet) + " has no column " + quoted(column) +
                        ": its values are taken as unchanged.\n";
        text += "\n" + reportText(report, false);
        // The reminder about unsaved drawings appears when at least one row was written; a report
        // of refused or unchanged rows goes without it.
        const bool applied = std::any_of(report.begin(), report.end(), [](const ReportLine& line) {
            return line.outcome == Outcome::Applied;
        });
        if (applied) text += "\n" + std::string(AppliedUnsavedText) + "\n";
    }
    // The message box is the fallback where no report window is set.
    if (showReport)
        showReport(title, text);
    else
        environment_.messages.show(text, title, MessageButtons::Ok, MessageIcon::Information);
}

// --- the feedback mail ---

void Form1::Label10_Click() {
    // The mail still opens before a connection or when AutoCAD does not answer; the version
    // line then says so.
    std::string version = "not connected";
    // Before the first connection there is no drawing to ask, so the version stays "not
    // connected"; a drawing that fails to answer gives "unknown".
    if (!acad_.AcadDoc.isNothing()) {
        try {
            version = acad_.AcadDoc.getVariable("ACADVER").toText();
        } catch (const automation::Error&) {
            version = "unknown";
        }
    }
    if (SendFeedbackMail(FeedbackAddress, FeedbackSubject, FeedbackBody(version), openMailLink))
        return;
    // substr(7) cuts off "mailto:", which is seven characters long. Going through MailLink
    // guarantees that the prefix is there, whether or not the configured address carries it
    // already.
    environment_.messages.show(std::string(NoMailProgramText) + "\n\nPlease write to " +
                                   MailLink(FeedbackAddress, "", "").substr(7) + ".",
                               "", MessageButtons::Ok, MessageIcon::Information);
}

void Form1::ListView1_ColumnClick(controls::ColumnHeader& header) {
    views::SortByColumn(ListView1, header);
}

void Form1::ListView1_DblClick() {
    // The edit dialog is passed as a function, so GoToListedBlock controls whether and when it
    // opens.
    views::GoToListedBlock(views_, acad_, ListView1, environment_.messages, [this] {
        ShowForm2(views_, environment_.messages, runEditDialog, environment_.numberFormat);
    });
}

}  // namespace app
