/*
 * Builds a numeric settings field from a line edit and an arrow control, where the arrow control
 * holds the stored value and limits and the edit only shows text derived from them. Arrow clicks
 * move the position, then the field redraws and signals; Enter parses the edit's text through
 * TypedValue into the position; losing focus redraws the stored value. A validator filters edits
 * by what they insert, and the edit's minimum width is kept at the widest text the range can
 * produce, measured again whenever limits, decimals or the formatter change.
 */
#include "ui/numeric_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "link/value_format.h"
#include "ui/indicators.h"
#include "ui/message_box.h"

namespace veltrona {

namespace {

// Judges only what an edit inserts, against the text shown before it, so a field showing a
// formatted text ("Не ограничено", a negative value) can still be cleared and typed over.
class TypedFilter : public QValidator {
  public:
    // Holds the field's decimals by reference, so a later SetDecimals affects the filtering at
    // once.
    TypedFilter(QLineEdit& edit, const unsigned& decimals)
        : QValidator(&edit), decimals_(decimals) {
        // Every text change, typed or set, becomes the new baseline for the next validate.
        connect(&edit, &QLineEdit::textChanged, this, &TypedFilter::Expect);
    }

    // The field's own text is set through here, so setting it never counts as typing.
    void Expect(const QString& text) const { previous_ = text; }

    // Strips the longest common prefix and then, from what is left, the longest common suffix; the
    // middle of input is what the edit inserted. Example: previous "125", input "1275" gives
    // prefix 2, suffix 1, inserted "7". A deletion inserts nothing. The suffix is capped at
    // shorter - prefix so the two never overlap.
    State validate(QString& input, int&) const override {
        const qsizetype shorter = std::min(input.size(), previous_.size());
        qsizetype prefix = 0;
        while (prefix < shorter && input[prefix] == previous_[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               input[input.size() - 1 - suffix] == previous_[previous_.size() - 1 - suffix]) {
            ++suffix;
        }
        const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
        // prefix == 0 tells AcceptsInsertedText whether the insertion lands at the very start of
        // the text.
        return AcceptsInsertedText(inserted.toStdString(), prefix == 0, decimals_) ? Acceptable
                                                                                   : Invalid;
    }

  private:
    const unsigned& decimals_;
    // Mutable so that Expect, which is const and reached through the edit's const validator
    // pointer, can store the baseline.
    mutable QString previous_;
};

// Up to this many steps every value of a range is measured: a formatter may give any of them
// the widest text. Wider ranges have their widest numbers at the ends.
constexpr std::int64_t kMeasuredSteps = 256;

QToolButton* ArrowButton(const char* name, Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(arrow);
    // Two stacked 11-pixel buttons with no spacing make a 22-pixel column beside the edit.
    button->setFixedSize(16, 11);
    return button;
}

}  // namespace

TUpDown::TUpDown(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    up_ = ArrowButton("up", Qt::UpArrow, this);
    down_ = ArrowButton("down", Qt::DownArrow, this);
    column->addWidget(up_);
    column->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, &TUpDown::StepUp);
    connect(down_, &QToolButton::clicked, this, &TUpDown::StepDown);
}

void TUpDown::SetLimits(const FieldLimits& limits) {
    limits_ = limits;
}

void TUpDown::SetPosition(std::int32_t position) {
    position_ = position;
}

void TUpDown::StepUp() {
    Step(1);
}

void TUpDown::StepDown() {
    Step(-1);
}

void TUpDown::Step(std::int32_t direction) {
    // An increment of zero or below could not move the position, so the click signals nothing.
    if (limits_.increment <= 0) return;
    if (direction > 0 ? position_ >= limits_.maximum : position_ <= limits_.minimum) return;
    // Widened, so that a step near the ends of the 32-bit range cannot overflow.
    const std::int64_t moved = std::int64_t{position_} + direction * limits_.increment;
    // Clamped to the bound rather than refused: position 95, maximum 100, increment 10 gives moved
    // 105 and next 100.
    const std::int64_t next = direction > 0 ? std::min<std::int64_t>(moved, limits_.maximum)
                                            : std::max<std::int64_t>(moved, limits_.minimum);
    // The result lies between the limits, which are 32-bit, so narrowing keeps the value.
    position_ = static_cast<std::int32_t>(next);
    emit stepped(position_);
}

TNumericField::TNumericField(const char* edit_name, const char* arrows_name, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::fromLatin1(edit_name));
    edit_->setValidator(new TypedFilter(*edit_, decimals_));
    // The field watches the edit's own events, so Enter and focus loss are handled in eventFilter.
    edit_->installEventFilter(this);
    arrows_ = new TUpDown(QString::fromLatin1(arrows_name), this);
    row->addWidget(edit_);
    row->addWidget(arrows_);
    // The click has already moved the position; the field redraws from it before telling
    // listeners, so they see the new text.
    connect(arrows_, &TUpDown::stepped, this, [this](std::int32_t position) {
        ShowValue();
        emit valueEdited(position);
    });
    // Shows the default position 0 at once, so the edit never starts blank.
    ShowValue();
}

void TNumericField::SetDecimals(unsigned decimals) {
    decimals_ = decimals;
    MeasureRange();
    ShowValue();
}

void TNumericField::SetFormatter(Formatter formatter) {
    formatter_ = std::move(formatter);
    MeasureRange();
    ShowValue();
}

void TNumericField::SetTypingAllowed(bool allowed) {
    typing_ = allowed;
    edit_->setReadOnly(!allowed);
}

void TNumericField::SetLimits(const FieldLimits& limits) {
    arrows_->SetLimits(limits);
    // New limits change which texts can appear, so the width is measured again; the stored value
    // is not clamped to them.
    MeasureRange();
    FitWidth();
}

const FieldLimits& TNumericField::limits() const {
    return arrows_->limits();
}

void TNumericField::SetValue(std::int32_t value) {
    arrows_->SetPosition(value);
    ShowValue();
}

std::int32_t TNumericField::value() const {
    return arrows_->position();
}

bool TNumericField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (typing_) TakeTypedText();
            // Enter is consumed even when typing is off, so neither the edit nor its parents see
            // it.
            return true;
        }
    } else if (watched == edit_ && event->type() == QEvent::FocusOut) {
        // Focus loss drops any unconfirmed typing; the event itself still passes on.
        ShowValue();
    }
    return QWidget::eventFilter(watched, event);
}

void TNumericField::TakeTypedText() {
    const std::optional<std::int32_t> typed =
        TypedValue(edit_->text().toStdString(), decimals_, limits());
    // With no value from the text the position stays, nothing is signalled and the stored text
    // comes back.
    if (!typed) {
        ShowMessage(QStringLiteral("Нет данных"), QStringLiteral("Сообщение"), MessageButtons::kOk,
                    this);
        ShowValue();
        return;
    }
    arrows_->SetPosition(*typed);
    ShowValue();
    emit valueEdited(*typed);
}

void TNumericField::ShowValue() {
    const QString text = Text(value());
    // The filter's baseline becomes this text before the edit shows it, so the next edit is
    // compared with it.
    static_cast<const TypedFilter*>(edit_->validator())->Expect(text);
    edit_->setText(text);
    FitWidth();
}

QString TNumericField::Text(std::int32_t value) const {
    // A formatter replaces the decimal formatting entirely; decimals then still govern typing and
    // TypedValue.
    return formatter_
               ? formatter_(value)
               : QString::fromStdString(FormatSigned(value, decimals_, UserDecimalSeparator()));
}

void TNumericField::MeasureRange() {
    const FieldLimits& range = limits();
    const std::int64_t low = range.minimum;
    // high is never below low, so reversed limits measure only the minimum: minimum 5 and maximum
    // 3 measure just 5.
    const std::int64_t high = std::max(range.minimum, range.maximum);
    rangeWidth_ = 0;
    const auto measure = [this](std::int64_t value) {
        rangeWidth_ =
            std::max(rangeWidth_, FieldWidthFor(*edit_, Text(static_cast<std::int32_t>(value))));
    };
    // Example: limits -10 to 10 span 20 steps, so all 21 values are measured; 0 to 1000 measures
    // only 0 and 1000.
    if (high - low <= kMeasuredSteps) {
        for (std::int64_t value = low; value <= high; ++value)
            measure(value);
        return;
    }
    measure(low);
    measure(high);
    // A formatter's own word for zero ("Не ограничено") may outgrow both ends.
    if (low < 0 && high > 0) measure(0);
}

void TNumericField::FitWidth() {
    // Never narrower than the current text either, since SetValue may show a value outside the
    // measured range.
    edit_->setMinimumWidth(std::max(rangeWidth_, FieldWidthFor(*edit_, edit_->text())));
}

char UserDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    // A multi-character or non-ASCII separator falls back to '.', since FormatSigned takes a
    // single char.
    return point.size() == 1 && point.at(0).unicode() < 0x80 ? point.at(0).toLatin1() : '.';
}

}  // namespace veltrona
