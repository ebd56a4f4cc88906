// The pager: its records label and page buttons for each case, clicks, "Go to", and a row
// narrower than all its buttons.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include "GuiTest.h"
#include "ZRPageNavigator.h"

namespace {

// The one key the pager looks up, with its English text.
class RecordsTranslator : public QTranslator {
public:
    // Answers only the one context and key the pager asks for. Any other lookup returns an empty
    // QString, which Qt treats as "no translation" and so falls back to the source text.
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) == "ZRStringConstant" &&
            QByteArray(source) == "ZRVPN_PROFILE_SHOWING_RECORDS") {
            return QStringLiteral("Showing %1-%2 of %3 records");
        }
        return QString();
    }
    // A QTranslator with no loaded file reports itself empty, so this override says it is not,
    // since this one answers without a file.
    bool isEmpty() const override { return false; }
};

// Exposes the base's protected widgets to the tests. showGoto goes through as the base's third
// argument, and the other arguments stay fixed for every test.
class Pager : public ZRPageNavigator {
public:
    explicit Pager(bool showGoto = false) : ZRPageNavigator(nullptr, true, showGoto, 1) {}
    QString label() const { return recordsLabel->text(); }
    QPushButton* prev() const { return prevButton; }
    QPushButton* next() const { return nextButton; }
    QPushButton* rightEllipsis() const { return rightEllipsisButton; }
    QLineEdit* gotoBox() const { return gotoEdit; }
    // The visible page buttons left to right, "..." for an ellipsis, the current page in [].
    QString buttons() const {
        // Walks pagerLayout in its own order, so the string follows what is on screen. Non-button
        // items, previous, next and hidden buttons are skipped. A button whose "currentPage"
        // property reads "true" is bracketed, e.g. "1 ... 5 6 [7] 8 9 ... 15".
        QStringList shown;
        for (int i = 0; i < pagerLayout->count(); ++i) {
            auto* button = qobject_cast<QPushButton*>(pagerLayout->itemAt(i)->widget());
            if (button == nullptr || button == prevButton || button == nextButton ||
                !button->isVisibleTo(this)) {
                continue;
            }
            const bool current = button->property("currentPage").toString() == "true";
            shown.append(current ? "[" + button->text() + "]" : button->text());
        }
        return shown.join(' ');
    }
    // Returns the first child button with that text, leaving out both ellipses. Gives nullptr when
    // none matches, and callers click the result without checking.
    QPushButton* pageButton(const QString& text) const {
        for (auto* button : findChildren<QPushButton*>()) {
            if (button->text() == text && button != leftEllipsisButton && button != rightEllipsisButton) {
                return button;
            }
        }
        return nullptr;
    }
};

class PagerTest : public ::testing::Test {
protected:
    // The translator is installed once for the whole suite, so every pager built in any test finds
    // the records pattern.
    static void SetUpTestSuite() {
        translator = new RecordsTranslator;
        QApplication::installTranslator(translator);
    }
    // The translator is removed before it is deleted, so the application never keeps a pointer to
    // freed memory.
    static void TearDownTestSuite() {
        QApplication::removeTranslator(translator);
        delete translator;
    }
    static RecordsTranslator* translator;
};
RecordsTranslator* PagerTest::translator = nullptr;

// prevActs and nextActs are checked against isCheckable and the previous button's cursor, not
// against isEnabled.
struct PagerCase {
    int total, pageSize, buttonCount, page;
    const char* label;
    const char* buttons;
    bool prevActs, nextActs;
};

TEST_F(PagerTest, LabelAndButtonsForEachSetUp) {
    // Worked rows: 100 records at 7 a page give 15 pages. Page 7 shows records (7-1)*7+1=43 to
    // 7*7=49, and page 15 is cut at the total, 99-100. Numbers under 10 are padded to two digits,
    // but "0-0" is not. With 7 buttons near an end the window leans over, e.g. "1 2 3 [4] 5 6 ...
    // 10". Page 9 of a one-page set is clamped to 1. An empty set shows "1" unbracketed.
    const PagerCase cases[] = {
        {20, 7, 3, 1, "Showing 01-07 of 20 records", "[1] 2 3", false, true},
        {20, 7, 3, 2, "Showing 08-14 of 20 records", "1 [2] 3", true, true},
        {20, 7, 3, 3, "Showing 15-20 of 20 records", "1 2 [3]", true, false},
        {100, 7, 7, 1, "Showing 01-07 of 100 records", "[1] 2 3 4 5 6 ... 15", false, true},
        {100, 7, 7, 7, "Showing 43-49 of 100 records", "1 ... 5 6 [7] 8 9 ... 15", true, true},
        {100, 7, 7, 15, "Showing 99-100 of 100 records", "1 ... 10 11 12 13 14 [15]", true, false},
        {70, 7, 7, 4, "Showing 22-28 of 70 records", "1 2 3 [4] 5 6 ... 10", true, true},
        {70, 7, 7, 5, "Showing 29-35 of 70 records", "1 ... 3 4 [5] 6 7 ... 10", true, true},
        {70, 7, 7, 6, "Showing 36-42 of 70 records", "1 ... 4 5 [6] 7 8 ... 10", true, true},
        {70, 7, 7, 7, "Showing 43-49 of 70 records", "1 ... 5 6 [7] 8 9 10", true, true},
        {9, 9, 1, 1, "Showing 01-09 of 9 records", "[1]", false, false},
        {20, 10, 2, 1, "Showing 01-10 of 20 records", "[1] 2", false, true},
        {20, 10, 2, 2, "Showing 11-20 of 20 records", "1 [2]", true, false},
        {20, 9, 3, 2, "Showing 10-18 of 20 records", "1 [2] 3", true, true},
        {0, 7, 1, 1, "Showing 0-0 of 0 records", "1", false, false},
        {7, 7, 1, 9, "Showing 01-07 of 7 records", "[1]", false, false},
    };
    for (const PagerCase& c : cases) {
        const QString what = QString("%1 records, %2 a page, %3 buttons, page %4")
                                 .arg(c.total)
                                 .arg(c.pageSize)
                                 .arg(c.buttonCount)
                                 .arg(c.page);
        Pager pager;
        QSignalSpy changed(&pager, &ZRPageNavigator::currentPageChanged);
        // setupPages is called on a fresh pager for each case, so no state carries over between
        // rows.
        pager.setupPages(c.total, c.pageSize, c.page, c.buttonCount);
        EXPECT_EQ(pager.label(), c.label) << qPrintable(what);
        EXPECT_EQ(pager.buttons(), c.buttons) << qPrintable(what);
        EXPECT_EQ(pager.prev()->isCheckable(), c.prevActs) << qPrintable(what);
        EXPECT_EQ(pager.next()->isCheckable(), c.nextActs) << qPrintable(what);
        EXPECT_EQ(pager.prev()->cursor().shape(), c.prevActs ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        // Set-up alone must never emit currentPageChanged, only user or setCurrentPage changes do.
        EXPECT_EQ(changed.count(), 0) << "set-up does not signal";
    }
}

TEST_F(PagerTest, AnEmptyPagerReportsPageOne) {
    Pager pager;
    pager.setupPages(0, 7, 1, 1);
    // The spy is made after set-up, so it counts only the setCurrentPage call. Asking for page 3
    // of an empty pager is clamped and signalled as 1.
    QSignalSpy changed(&pager, &ZRPageNavigator::currentPageChanged);
    pager.setCurrentPage(3);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
}

TEST_F(PagerTest, APageSizeOfZeroCountsOneRecordAPage) {
    Pager pager;
    // A page size of 0 counts as 1, giving 5 pages of one record each. Page 2 then shows record 2
    // alone, "02-02". Calling updateRecordsLabel with the same zero keeps that label.
    pager.setupPages(5, 0, 2, 5);
    EXPECT_EQ(pager.label(), "Showing 02-02 of 5 records");
    EXPECT_EQ(pager.buttons(), "1 [2] 3 4 5");
    pager.updateRecordsLabel(5, 0);
    EXPECT_EQ(pager.label(), "Showing 02-02 of 5 records");
}

TEST_F(PagerTest, ANegativeTotalCountsAsNoRecords) {
    Pager pager;
    // A negative total gives the same label and lone unbracketed button as a total of 0.
    pager.setupPages(-5, 7, 1, 1);
    EXPECT_EQ(pager.label(), "Showing 0-0 of 0 records");
    EXPECT_EQ(pager.buttons(), "1");
    pager.updateRecordsLabel(-5, 7);
    EXPECT_EQ(pager.label(), "Showing 0-0 of 0 records");
}

TEST_F(PagerTest, ClicksSelectPagesAndSignalThem) {
    Pager pager;
    pager.setupPages(100, 7, 3, 7);
    // The pager is shown before the clicks, so its buttons have been laid out and are visible.
    ASSERT_TRUE(guitest::showAndExpose(&pager));
    QSignalSpy changed(&pager, &ZRPageNavigator::currentPageChanged);

    // The right ellipsis moves one page here, 7 to 8. The label follows: (8-1)*7+1=50 to 56.
    QTest::mouseClick(pager.rightEllipsis(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 8);
    EXPECT_EQ(pager.buttons(), "1 ... 6 7 [8] 9 10 ... 15");
    EXPECT_EQ(pager.label(), "Showing 50-56 of 100 records");

    QTest::mouseClick(pager.pageButton("10"), Qt::LeftButton);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 10);
    EXPECT_EQ(pager.buttons(), "1 ... 8 9 [10] 11 12 ... 15");

    QTest::mouseClick(pager.pageButton("15"), Qt::LeftButton);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 15);
    // Next on the last page and previous on page 1 emit nothing. The spy is drained with
    // takeFirst, so a count of 0 means no new signal.
    QTest::mouseClick(pager.next(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0) << "next is inert on the last page";
    QTest::mouseClick(pager.prev(), Qt::LeftButton);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 14);
    EXPECT_EQ(pager.label(), "Showing 92-98 of 100 records");

    QTest::mouseClick(pager.pageButton("1"), Qt::LeftButton);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 1);
    QTest::mouseClick(pager.prev(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0) << "previous is inert on page 1";
}

TEST_F(PagerTest, GoToBoxSelectsTheTypedPageOnEnterClamped) {
    struct Case {
        const char* typed;
        int page;
    };
    // Typed text is clamped to the page range: "99" becomes the last page 15, and empty text
    // becomes 1. The box is then rewritten with the page actually chosen.
    for (const Case& c : {Case{"99", 15}, Case{"", 1}, Case{"4", 4}}) {
        Pager pager(true);
        pager.setupPages(100, 7, 2, 7);
        ASSERT_TRUE(guitest::showAndExpose(&pager));
        QSignalSpy changed(&pager, &ZRPageNavigator::currentPageChanged);
        pager.gotoBox()->setText(c.typed);
        QTest::keyClick(pager.gotoBox(), Qt::Key_Return);
        ASSERT_EQ(changed.count(), 1) << c.typed;
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.page) << c.typed;
        EXPECT_EQ(pager.gotoBox()->text(), QString::number(c.page));
    }
}

TEST_F(PagerTest, ColourModesSetTheButtonAndLabelStyles) {
    Pager pager;
    // Only the start and end of the pager's sheet are compared, so rules between them may change
    // freely. Mode 2 uses the plain arrow icons and mode 1 the light ones.
    pager.setColorMode(2);
    EXPECT_TRUE(pager.styleSheet().endsWith(
        "QPushButton{border: none; background:#1BFFFFFF;border-radius: 4px;color: #A3FFFFFF;}"));
    EXPECT_EQ(pager.prev()->styleSheet(), "image: url(:/Korva VPN/resources/Left.svg);");
    EXPECT_EQ(pager.next()->styleSheet(), "image: url(:/Korva VPN/resources/Right.svg);");
    pager.setColorMode(1);
    EXPECT_TRUE(pager.styleSheet().startsWith("QPushButton:hover{background:#1A0492EB; color: #FF04B0FF;}"));
    EXPECT_TRUE(pager.styleSheet().endsWith(
        "QPushButton{border: none; background:#FFFFFFFF;border-radius: 4px;color: #A31D2529;}"));
    EXPECT_EQ(pager.prev()->styleSheet(), "image: url(:/Korva VPN/resources/LeftNormalLight.svg);");
    // findChild returns the first QLabel child, which this pager has as its only one, the records
    // label.
    EXPECT_EQ(pager.findChild<QLabel*>()->styleSheet(), "QLabel{color:#FF1D2529}");
}

// What the pager shows, whether or not its pages were set up, at the width its row asks
// for: the records text whole and beside the buttons, each page number whole in its button.
TEST_F(PagerTest, TheRecordsTextAndPageNumbersAreWholeAndApart) {
    // For 10000 records at 7 a page there are 1429 pages. Page 715 covers (715-1)*7+1=4999 to
    // 715*7=5005, the widest label here.
    const struct {
        int total, page, buttonCount; // total -1: the pages are never set up
        const char* label;
    } cases[] = {
        {-1, 0, 0, "Showing 0-0 of 0 records"},
        {0, 1, 1, "Showing 0-0 of 0 records"},
        {1, 1, 1, "Showing 01-01 of 1 records"},
        {20, 2, 3, "Showing 08-14 of 20 records"},
        {10000, 715, 7, "Showing 4999-5005 of 10000 records"},
    };
    for (const auto& c : cases) {
        Pager pager;
        if (c.total >= 0) {
            pager.setupPages(c.total, 7, c.page, c.buttonCount);
        } else {
            // As the Profiles page writes it after a change of language.
            pager.updateRecordsLabel(0, 7);
        }
        ASSERT_TRUE(guitest::showAndExpose(&pager));
        // Lets queued layout requests run, so the geometries read below are the settled ones.
        QCoreApplication::processEvents();
        const QString what = QString::number(c.total);
        EXPECT_EQ(pager.label(), c.label) << qPrintable(what);
        auto* label = pager.findChild<QLabel*>(QStringLiteral("recordsLabel"));
        ASSERT_NE(label, nullptr);
        // The label must be at least as wide as its text's advance, so the text is never cut.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << qPrintable(what);
        QList<QWidget*> shown{label};
        for (QPushButton* button : pager.findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                    << qPrintable(what + " " + button->text());
                shown.append(button);
            }
        }
        EXPECT_GE(shown.size(), 4) << qPrintable(what); // the label, previous, a page, next
        // Every shown widget must lie inside the pager and overlap no other, checked pairwise.
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(pager.rect().contains(shown[i]->geometry())) << qPrintable(what);
            for (int j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry())) << qPrintable(
                    what + " " + shown[i]->objectName() + shown[i]->property("text").toString() + " / " +
                    shown[j]->property("text").toString());
            }
        }
    }
}

TEST_F(PagerTest, ANarrowRowShowsFewerPagesAroundTheCurrentOneAndKeepsItsWidth) {
    // A window whose row holds the pager beside room to spare, as the Profiles page's.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pager = new Pager;
    layout->addWidget(pager);
    // The stretch lets the window grow past the pager, so the row can be set narrower than the
    // pager's full hint.
    layout->addStretch();
    pager->setupPages(10000, 7, 715, 7);
    const int full = pager->sizeHint().width();
    EXPECT_LT(window.minimumSizeHint().width(), full) << "the row does not hold the window to its widest";

    // A row fits when no visible child pokes outside the pager and the records label is wide
    // enough for its whole text.
    const auto rowFits = [pager] {
        for (QWidget* child : pager->findChildren<QWidget*>()) {
            if (child->isVisible() && !pager->rect().contains(child->geometry())) {
                return false;
            }
        }
        auto* label = pager->findChild<QLabel*>(QStringLiteral("recordsLabel"));
        return label->width() >= label->fontMetrics().horizontalAdvance(label->text());
    };
    // The least width of the row with all seven page buttons.
    window.resize(full, 28);
    ASSERT_TRUE(guitest::showAndExpose(&window));
    ASSERT_TRUE(guitest::waitFor([&] { return pager->buttons() == "1 ... 713 714 [715] 716 717 ... 1429"; }));
    // widest is the smallest layout width that still holds all seven page buttons. least is the
    // pager's minimum, where only the current page stays between the ellipses.
    const int widest = pager->layout()->minimumSize().width();
    const int least = pager->minimumSizeHint().width();
    const struct {
        int width;
        const char* buttons;
    } cases[] = {
        {widest - 1, "1 ... 714 [715] 716 ... 1429"},
        {least, "1 ... [715] ... 1429"},
        {widest, "1 ... 713 714 [715] 716 717 ... 1429"},
        {full + 200, "1 ... 713 714 [715] 716 717 ... 1429"},
    };
    // One pixel under widest drops a neighbour on each side. At least, only the current page
    // shows. At widest or more, all seven show. The window keeps exactly the width it was given,
    // so the pager never pushes it wider.
    for (const auto& c : cases) {
        window.resize(c.width, 28);
        EXPECT_TRUE(guitest::waitFor([&] { return pager->buttons() == c.buttons; }))
            << c.width << ": " << qPrintable(pager->buttons());
        QCoreApplication::processEvents();
        EXPECT_EQ(window.width(), c.width);
        EXPECT_TRUE(rowFits()) << c.width;
    }

    // Where only the current page shows, an ellipsis steps one page.
    window.resize(least, 28);
    ASSERT_TRUE(guitest::waitFor([&] { return pager->buttons() == "1 ... [715] ... 1429"; }));
    QSignalSpy changed(pager, &ZRPageNavigator::currentPageChanged);
    // With only the current page shown, the right ellipsis steps a single page, 715 to 716.
    QTest::mouseClick(pager->rightEllipsis(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 716);
    EXPECT_EQ(pager->buttons(), "1 ... [716] ... 1429");

    // Page numbers of one digit make room for more buttons in the same width.
    window.resize(widest - 1, 28);
    ASSERT_TRUE(guitest::waitFor([&] { return pager->buttons() == "1 ... 715 [716] 717 ... 1429"; }));
    // Single-digit numbers are narrower, so at the same widest-1 width page 1 shows six page
    // numbers before the ellipsis and 1429.
    pager->setCurrentPage(1);
    EXPECT_TRUE(guitest::waitFor([&] { return pager->buttons() == "[1] 2 3 4 5 6 ... 1429"; }))
        << qPrintable(pager->buttons());
    EXPECT_TRUE(rowFits());
}

} // namespace
