/*
 * Builds small status widgets. They are round lamps, read-only value fields sized to their widest
 * possible text, red field backgrounds for unavailable values, and link pictures. TFlagLamps is a
 * group box with one lamp per bit of a flag word, laid out column by column. ShowWord colours each
 * lamp from its bit, and ShowSilver returns every lamp to the dark colour.
 */
#include "ui/indicators.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "link/value_format.h"
#include "ui/images.h"
#include "ui/numeric_field.h"

namespace veltrona {
namespace {

constexpr QRgb kRedOutline = 0x800000;
constexpr QRgb kLimeOutline = 0x008000;
constexpr QRgb kUnlitOutline = 0x303030;
// A line edit keeps 2 pixels either side of its text, and the caret takes one more.
constexpr int kLineEditTextPadding = 2 * 2 + 1;

}  // namespace

TLampShape::TLampShape(const char* name, QWidget* parent)
    : QWidget(parent), fill_(QColor::fromRgb(kLampDark)), outline_(QColor::fromRgb(kLampDark)) {
    setObjectName(QString::fromLatin1(name));
    setFixedSize(16, 16);
}

void TLampShape::SetColours(QColor fill, QColor outline) {
    // Unchanged colours skip the repaint, so frequent updates with the same state cost nothing.
    if (fill == fill_ && outline == outline_) return;
    fill_ = fill;
    outline_ = outline;
    update();
}

void TLampShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(fill_);
    // Insetting by one pixel keeps the one-pixel antialiased pen inside the 16x16 widget.
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

QLineEdit* ValueField(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAlignment(Qt::AlignRight);
    return field;
}

// Measures the width the style's frame takes by asking for the contents rectangle of a field 1000
// pixels wide. If the contents come out 990 wide, 10 pixels of frame are added to the text's
// width, the text margins and the padding.
int FieldWidthFor(const QLineEdit& field, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(&field);
    constexpr int kProbeWidth = 1000;
    option.rect = QRect(0, 0, kProbeWidth, field.sizeHint().height());
    option.lineWidth =
        field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field)
                         : 0;
    const QRect contents =
        field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const QMargins margins = field.textMargins();
    return field.fontMetrics().horizontalAdvance(text) + (kProbeWidth - contents.width()) +
           margins.left() + margins.right() + kLineEditTextPadding;
}

void FitFieldTo(QLineEdit& field, const QString& largest) {
    // Only ever widens, so several calls leave the field fitting the widest text of them all.
    field.setMinimumWidth(std::max(field.minimumWidth(), FieldWidthFor(field, largest)));
}

void FitFieldToRegister(QLineEdit& field, const RegisterDescriptor& descriptor) {
    // A word or a pair (high word last) at its largest number and at its most negative one.
    constexpr std::uint16_t kEnds[][2] = {{0xFFFF, 0xFFFF}, {0x0000, 0x8000}};
    for (const auto& words : kEnds) {
        FitFieldTo(field, QString::fromStdString(
                              FormatRegister(descriptor, words, 1, UserDecimalSeparator())));
    }
}

void ShowAvailability(QLineEdit& field, bool not_available) {
    if (not_available) {
        QPalette palette = field.palette();
        palette.setColor(QPalette::Base, QColor::fromRgb(kLampRed));
        field.setPalette(palette);
    } else {
        // An empty palette returns the field to the application's default colours.
        field.setPalette(QPalette());
    }
}

void ShowNamedPicture(QLabel& label, const char* name) {
    // The property records which picture is shown, so ShowLinkPicture can skip reloading.
    label.setProperty("picture", QString::fromLatin1(name));
    SetPicture(label, QString::fromLatin1(name));
}

void ShowLinkPicture(QLabel& label, bool not_available) {
    const char* name = not_available ? "24_24_MODBUS_RED" : "24_24_MODBUS_GREEN";
    // The resource file is only registered and read when the state actually changes.
    if (label.property("picture").toString() != QLatin1String(name)) ShowNamedPicture(label, name);
}

TFlagLamps::TFlagLamps(const char* name, const QString& title, const char* prefix,
                       std::span<const FlagLamp> lamps, int columns, QWidget* parent,
                       ClearFlag clear)
    : QGroupBox(title, parent), flags_(lamps.begin(), lamps.end()), clear_(clear) {
    setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    // Rows are rounded up: 10 lamps in 3 columns give 4 rows.
    const int rows = (static_cast<int>(lamps.size()) + columns - 1) / columns;
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        const QByteArray lampName = QByteArray(prefix) + QByteArray::number(lamps[i].bit);
        auto* lamp = new TLampShape(lampName.constData(), this);
        auto* caption =
            new QLabel(QString::fromUtf8(lamps[i].caption.data(),
                                         static_cast<qsizetype>(lamps[i].caption.size())),
                       this);
        // Filling is column by column. With 4 rows, lamp 5 sits in row 1 and takes grid columns 2
        // and 3, lamp then caption.
        const int row = static_cast<int>(i) % rows;
        const int column = 2 * (static_cast<int>(i) / rows);
        grid->addWidget(lamp, row, column);
        grid->addWidget(caption, row, column + 1);
        lamps_.push_back(lamp);
    }
    // A stretch in the spare column after the last caption keeps the lamps packed to the left.
    grid->setColumnStretch(grid->columnCount(), 1);
}

void TFlagLamps::ShowWord(std::uint32_t word) {
    for (std::size_t i = 0; i < lamps_.size(); ++i) {
        // Each lamp reads its own bit, so lamps need not follow the bit order.
        const bool set = ((word >> flags_[i].bit) & 1u) != 0;
        // A set bit is lime when the flag marks the good state and red otherwise. A clear bit is
        // lime only when clear_ is kLime, and unlit otherwise.
        const bool lime = set ? flags_[i].state : clear_ == ClearFlag::kLime;
        if (set && !lime) {
            lamps_[i]->SetColours(QColor::fromRgb(kLampRed), QColor::fromRgb(kRedOutline));
        } else if (lime) {
            lamps_[i]->SetColours(QColor::fromRgb(kLampLime), QColor::fromRgb(kLimeOutline));
        } else {
            lamps_[i]->SetColours(QColor::fromRgb(kLampUnlit), QColor::fromRgb(kUnlitOutline));
        }
    }
}

void TFlagLamps::ShowSilver() {
    for (TLampShape* lamp : lamps_)
        lamp->SetColours(QColor::fromRgb(kLampDark), QColor::fromRgb(kLampDark));
}

// Caption i is given bit i, so the captions must come in bit order starting from bit 0.
std::vector<FlagLamp> FlagLampsFromBits(std::span<const std::string_view> captions) {
    std::vector<FlagLamp> lamps;
    for (std::size_t i = 0; i < captions.size(); ++i)
        lamps.push_back({static_cast<std::uint8_t>(i), captions[i]});
    return lamps;
}

}  // namespace veltrona
