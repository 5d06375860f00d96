/*
 * A dialog that builds a network endpoint path from a host, a TCP port and a framing mode, and
 * offers recently used paths in a combo box. Load fills the list, and the fields from the newest
 * path, before exec. Picking a recent entry refills the fields. Confirm checks the host by turning
 * the endpoint into a path and parsing it back, and only then stores path_ and accepts.
 */
#include "shell/form_network.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <optional>

#include "link/network_endpoint.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

// Converters in gateway mode listen on the Modbus TCP port unless set otherwise.
constexpr int kDefaultTcpPort = 502;

}  // namespace

TFormNetwork::TFormNetwork(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Сетевой порт"));

    recent_ = new QComboBox(this);
    recent_->setObjectName(QStringLiteral("cbNetworkRecent"));
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("eNetworkHost"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("sbNetworkPort"));
    // The range fits std::uint16_t, so the cast in Confirm keeps the value intact.
    port_->setRange(1, 65535);
    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("cbNetworkMode"));
    // In the order of NetworkFraming.
    mode_->addItem(QStringLiteral("RTU поверх TCP"));
    mode_->addItem(QStringLiteral("Modbus TCP"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Недавние"), recent_);
    fields->addRow(QStringLiteral("Адрес узла"), host_);
    fields->addRow(QStringLiteral("Порт TCP"), port_);
    fields->addRow(QStringLiteral("Режим"), mode_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TFormNetwork::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Entries that do not parse leave the fields as they are.
    connect(recent_, &QComboBox::activated, this, [this](int index) {
        if (const auto endpoint = ParseNetworkEndpoint(recent_->itemText(index).toStdString())) {
            Fill(*endpoint);
        }
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* page = new QVBoxLayout(this);
    page->addLayout(fields);
    page->addLayout(buttons);
}

void TFormNetwork::Load(const std::vector<std::string>& recent) {
    recent_->clear();
    for (const std::string& path : recent)
        recent_->addItem(QString::fromStdString(path));
    // An empty list offers nothing to pick, so it is disabled.
    recent_->setEnabled(!recent.empty());
    const Result<NetworkEndpoint> newest =
        recent.empty() ? Failure{} : ParseNetworkEndpoint(recent.front());
    // With no parsable newest path the fields take a default: RTU over TCP, an empty host and port
    // 502.
    Fill(newest ? *newest : NetworkEndpoint{NetworkFraming::kRtuOverTcp, {}, kDefaultTcpPort});
    host_->setFocus();
}

void TFormNetwork::Fill(const NetworkEndpoint& endpoint) {
    host_->setText(QString::fromStdString(endpoint.host));
    port_->setValue(endpoint.port);
    mode_->setCurrentIndex(static_cast<int>(endpoint.framing));
}

void TFormNetwork::Confirm() {
    QString host = host_->text().trimmed();
    // An IPv6 host may come in the brackets its path needs.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        // "[::1]" becomes "::1". Brackets on only one side are left in place and then rejected by
        // the character check below.
        host = host.mid(1, host.size() - 2);
    }
    const NetworkEndpoint endpoint{static_cast<NetworkFraming>(mode_->currentIndex()),
                                   host.toStdString(), static_cast<std::uint16_t>(port_->value())};
    const std::string path = NetworkPath(endpoint);
    // A host the path cannot carry (spaces, separators) would not parse back.
    const auto parsed = ParseNetworkEndpoint(path);
    // The host is rejected when it is empty, fails to parse back, parses back different, or holds
    // a space, tab, comma, semicolon, slash, equals sign or bracket. path_ then stays as it was
    // and the dialog stays open.
    if (endpoint.host.empty() || !parsed || parsed->host != endpoint.host ||
        endpoint.host.find_first_of(" \t,;/=[]") != std::string::npos) {
        ShowMessage(QStringLiteral("Адрес узла не указан или указан неверно"),
                    QStringLiteral("Предупреждение"), MessageButtons::kOk, this);
        return;
    }
    path_ = path;
    accept();
}

}  // namespace veltrona
