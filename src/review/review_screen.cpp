#include "review/review_screen.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "toolkit/accessibility.h"
#include "toolkit/bound_controls.h"
#include "toolkit/controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/data_grid.h"
#include "toolkit/field_mapper.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"
#include "toolkit/twips.h"

namespace review {

using toolkit::px;
using toolkit::rectTw;

namespace {

QRect centredOnScreen(int width, int height)
{
    QRect area(0, 0, px(width), px(height));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        area.moveCenter(screen->availableGeometry().center());
    return area;
}

}  // namespace

ReviewScreen::ReviewScreen(toolkit::Runtime &runtime, ScreenDesign design)
    : Form(runtime, design.name), design_(std::move(design))
{
}

ReviewScreen::~ReviewScreen() = default;

toolkit::DataBar *ReviewScreen::datPrimaryRS()
{
    window();
    return data_;
}

toolkit::RecordModel &ReviewScreen::records()
{
    window();
    return *records_;
}

toolkit::BoundTextBox *ReviewScreen::txtFields(int index)
{
    window();
    const auto it = text_.find(index);
    return it == text_.end() ? nullptr : it->second;
}

toolkit::BoundCheckBox *ReviewScreen::chkFields(int index)
{
    window();
    const auto it = check_.find(index);
    return it == check_.end() ? nullptr : it->second;
}

QLabel *ReviewScreen::lblLabels(int index)
{
    window();
    const auto it = labels_.find(index);
    return it == labels_.end() ? nullptr : it->second;
}

toolkit::DataGrid *ReviewScreen::grdDataGrid()
{
    window();
    return grid_;
}

QPushButton *ReviewScreen::acceptButton()
{
    window();
    return accept_;
}

QPushButton *ReviewScreen::backButton()
{
    window();
    return back_;
}

QCheckBox *ReviewScreen::Check1()
{
    window();
    return print_;
}

QWidget *ReviewScreen::picButtons()
{
    window();
    return buttonBar_;
}

void ReviewScreen::createControls(QWidget *window)
{
    toolkit::designWindow(window, design_.caption, centredOnScreen(design_.innerWidth, design_.innerHeight),
                          toolkit::Border::Sizable);

    records_ = new toolkit::RecordModel(window);
    records_->setDatabaseName(QStringLiteral("bd1.mdb"));
    records_->setRecordSource(design_.recordSource);
    mapper_ = new toolkit::FieldMapper(records_);
    // The hourglass shows from the moment an action starts until the row it reaches is shown.
    QObject::connect(records_, &toolkit::RecordModel::validating, window, [this] { runtime().setBusy(true); });
    QObject::connect(records_, &toolkit::RecordModel::repositioned, window, [this] { showPosition(); });
    QObject::connect(records_, &toolkit::RecordModel::dataError, window,
                     [this](int, const QString &text, bool &handled) { reportDataError(text, handled); });
    data_ = new toolkit::DataBar(window);
    data_->setObjectName(QStringLiteral("datPrimaryRS"));
    data_->setModel(records_);
    data_->setCaption(QStringLiteral(" "));

    for (const FieldRow &row : design_.fields) {
        const QString caption = row.column.section(QLatin1Char('.'), -1) + QLatin1Char(':');
        QLabel *label = toolkit::label(window, caption, rectTw(row.label.x(), row.label.y(), 1815, 255));
        label->setObjectName(QStringLiteral("lblLabels(%1)").arg(row.index));
        labels_[row.index] = label;
        toolkit::BoundControl *bound = nullptr;
        QWidget *control = nullptr;
        if (row.check) {
            auto *box = new toolkit::BoundCheckBox(window);
            box->setObjectName(QStringLiteral("chkFields(%1)").arg(row.index));
            check_[row.index] = box;
            bound = box;
            control = box;
        } else {
            auto *box = new toolkit::BoundTextBox(window);
            box->setObjectName(QStringLiteral("txtFields(%1)").arg(row.index));
            if (row.maxLength > 0)
                box->setMaxLength(row.maxLength);
            text_[row.index] = box;
            bound = box;
            control = box;
        }
        control->setGeometry(rectTw(row.field.x(), row.field.y(), row.field.width(), row.field.height()));
        toolkit::nameBy(label, control);
        bound->setDataField(row.column);
        mapper_->bind(bound);
    }

    gridTw_ = design_.grid;
    if (design_.gridLeftFromSettings)
        gridTw_.moveLeft(runtime().settings().clientsGridLeft);
    grid_ = new toolkit::DataGrid(window);
    grid_->setObjectName(QStringLiteral("grdDataGrid"));
    grid_->setRecords(records_);
    placeGrid();

    QWidget *buttonParent = window;
    if (design_.buttonBar) {
        buttonBar_ = new QWidget(window);
        buttonBar_->setObjectName(QStringLiteral("picButtons"));
        buttonParent = buttonBar_;
    } else {
        data_->setGeometry(rectTw(design_.dataBar.x(), design_.dataBar.y(), design_.dataBar.width(), kDataBarHeight));
    }
    const auto place = [](const QRect &r) { return rectTw(r.x(), r.y(), r.width(), r.height()); };
    accept_ = toolkit::commandButton(buttonParent, design_.acceptCaption, place(design_.acceptButton));
    accept_->setObjectName(design_.acceptName);
    back_ = toolkit::commandButton(buttonParent, design_.backCaption, place(design_.backButton));
    back_->setObjectName(design_.backName);
    QObject::connect(accept_, &QPushButton::clicked, accept_, [this] {
        handle([this] { design_.accept(*this); });
    });
    QObject::connect(back_, &QPushButton::clicked, back_, [this] { handle([this] { backClick(); }); });

    if (!design_.printCaption.isEmpty()) {
        QWidget *parent = design_.printInButtonBar && buttonBar_ ? buttonBar_ : window;
        print_ = toolkit::checkBox(parent, QString(), place(design_.printBox));
        print_->setObjectName(QStringLiteral("Check1"));
        printLabel_ = toolkit::label(parent, design_.printCaption, place(design_.printLabel));
        printLabel_->setObjectName(QStringLiteral("Label1"));
        toolkit::nameBy(printLabel_, print_);
        toolkit::sizeToText(printLabel_);  // the design's width wraps the caption in today's fonts
    }
    dock(design_.innerWidth, design_.innerHeight);
}

void ReviewScreen::controlsDestroyed()
{
    records_ = nullptr;
    mapper_ = nullptr;
    data_ = nullptr;
    grid_ = nullptr;
    text_.clear();
    check_.clear();
    labels_.clear();
    buttonBar_ = nullptr;
    accept_ = nullptr;
    back_ = nullptr;
    print_ = nullptr;
    printLabel_ = nullptr;
}

void ReviewScreen::onLoad()
{
    try {
        records_->refresh();
    } catch (const engine::EngineError &e) {
        // A queue that cannot be read leaves no half-built window behind: say which file and why.
        const QString file = QString::fromStdString(
            engine::DBEngine::instance().resolve(records_->databaseName().toStdString()));
        showMessage(QStringLiteral("No se puede abrir «%1».\n\nArchivo de datos: %2\n\nError %3: %4")
                             .arg(design_.caption, file)
                             .arg(e.number())
                             .arg(QString::fromStdString(e.text())),
                         toolkit::Icon::Critical);
        unload();
    }
}

void ReviewScreen::onResize()
{
    const int innerWidth = toolkit::twips(window()->width());
    const int innerHeight = toolkit::twips(window()->height());
    dock(innerWidth, innerHeight);
    if (design_.gridResize == GridResize::AboveBars) {
        resizeGrid(innerWidth, innerHeight - gridTw_.top() - kDataBarHeight - kButtonBarHeight - 30);
    } else {
        // The grid stands right of the client fields, over the buttons: it keeps its left and its
        // margins to the right edge and to the buttons' row, which stays with the bottom edge.
        const int rightMargin = design_.innerWidth - design_.grid.right() - 1;
        const int bottomMargin = design_.innerHeight - design_.grid.bottom() - 1;
        resizeGrid(innerWidth - gridTw_.left() - rightMargin, innerHeight - gridTw_.top() - bottomMargin);
    }
    placeGrid();
}

// Edits are written before the window goes; a refused one keeps the window open with the user's value
// after the data bar's message, so that nothing typed is lost.
bool ReviewScreen::allowsUnload()
{
    const bool closed = records_->release();
    runtime().setBusy(false);
    return closed;
}

void ReviewScreen::onUnload() { runtime().setBusy(false); }

void ReviewScreen::backClick()
{
    runtime().setBusy(false);
    unload();
}

void ReviewScreen::showPosition()
{
    runtime().setBusy(false);
    data_->setCaption(QStringLiteral("Record: ") + QString::number(records_->absolutePosition() + 1));
}

void ReviewScreen::reportDataError(const QString &text, bool &handled)
{
    showMessage(QStringLiteral("Data error event hit err:") + text);
    handled = true;
    // No reposition follows a failed action; the hourglass of its start must not stay.
    runtime().setBusy(false);
}

// The docked bars stretch along the bottom edge; on the screen without them the buttons, the print
// box and the data bar keep their distance to the bottom edge.
void ReviewScreen::dock(int innerWidth, int innerHeight)
{
    if (design_.buttonBar) {
        data_->setGeometry(rectTw(0, innerHeight - kDataBarHeight, innerWidth, kDataBarHeight));
        buttonBar_->setGeometry(
            rectTw(0, innerHeight - kDataBarHeight - kButtonBarHeight, innerWidth, kButtonBarHeight));
        return;
    }
    const int down = innerHeight - design_.innerHeight;
    const auto below = [down](QWidget *w, const QRect &r, int width) {
        w->setGeometry(rectTw(r.x(), r.y() + down, width, r.height()));
    };
    const QRect bar = design_.dataBar;
    below(data_, bar, std::max(innerWidth - bar.x() - (design_.innerWidth - bar.x() - bar.width()), 0));
    below(accept_, design_.acceptButton, design_.acceptButton.width());
    below(back_, design_.backButton, design_.backButton.width());
    if (print_) {
        below(print_, design_.printBox, design_.printBox.width());
        printLabel_->move(px(design_.printLabel.x()), px(design_.printLabel.y() + down));
    }
}

// A grid has no negative size: a window too small for it leaves that side as it was.
void ReviewScreen::resizeGrid(int width, int height)
{
    if (width >= 0)
        gridTw_.setWidth(width);
    if (height >= 0)
        gridTw_.setHeight(height);
}

void ReviewScreen::placeGrid()
{
    grid_->setGeometry(rectTw(gridTw_.x(), gridTw_.y(), gridTw_.width(), gridTw_.height()));
}

}  // namespace review
