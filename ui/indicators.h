#pragma once

#include <QColor>
#include <QGroupBox>
#include <QWidget>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;

namespace veltrona {

struct RegisterDescriptor;

// A round indicator with a fill and an outline colour.
class TLampShape : public QWidget {
    Q_OBJECT
  public:
    TLampShape(const char* name, QWidget* parent);

    void SetColours(QColor fill, QColor outline);
    QColor fill() const { return fill_; }
    QColor outline() const { return outline_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    QColor outline_;
};

inline constexpr QRgb kLampDark = 0xC0C0C0;
inline constexpr QRgb kLampRed = 0xFF0000;
inline constexpr QRgb kLampLime = 0x00FF00;
// A clear flag where only a set one means something; silver stays for a device not available.
inline constexpr QRgb kLampUnlit = 0x505050;

// A read-only value field without a caret.
QLineEdit* ValueField(const char* name, QWidget* parent);
// The smallest width at which the field shows `text` whole, frame and margins included.
int FieldWidthFor(const QLineEdit& field, const QString& text);
// Keeps the field wide enough for the largest text it will show, so that no value is cut.
void FitFieldTo(QLineEdit& field, const QString& largest);
// The same for every reading of a register of the descriptor.
void FitFieldToRegister(QLineEdit& field, const RegisterDescriptor& descriptor);
// Red background while the device is not available, the normal colour otherwise.
void ShowAvailability(QLineEdit& field, bool not_available);
// Shows a named picture and remembers the name in the "picture" property, so that the
// choice is known even when the picture file is missing.
void ShowNamedPicture(QLabel& label, const char* name);
// The link picture: red while the device is not available, green otherwise. Follows the flag
// itself rather than a change mark, since any transaction may bring the change; the picture
// is loaded only when it differs from the one shown.
void ShowLinkPicture(QLabel& label, bool not_available);

struct FlagLamp {
    std::uint8_t bit;
    std::string_view caption;
    // A normal state lights lime when set, an alarm red.
    bool state = false;
};

// How a clear flag shows: lime where every flag is an alarm, dark where some are states.
enum class ClearFlag : std::uint8_t { kLime, kDark };

// Lamps for the bits of a flag word, each beside its caption: a set bit as its kind says, a
// clear one as `clear` says, silver until the first word and while the device is not
// available. Lamp i is named prefix + its bit number.
class TFlagLamps : public QGroupBox {
    Q_OBJECT
  public:
    TFlagLamps(const char* name, const QString& title, const char* prefix,
               std::span<const FlagLamp> lamps, int columns, QWidget* parent,
               ClearFlag clear = ClearFlag::kLime);

    void ShowWord(std::uint32_t word);
    void ShowSilver();
    std::size_t size() const { return lamps_.size(); }
    const TLampShape& lamp(std::size_t i) const { return *lamps_[i]; }

  private:
    std::vector<TLampShape*> lamps_;
    std::vector<FlagLamp> flags_;
    ClearFlag clear_;
};

// Flag lamps for consecutive bits from 0, one per caption.
std::vector<FlagLamp> FlagLampsFromBits(std::span<const std::string_view> captions);

}  // namespace veltrona
