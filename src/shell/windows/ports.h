#pragma once
// The Ports window: the serial devices of this machine with their details and COM names; on Linux a
// device gets a COM name here (the alias link, pointing at its stable by-id path), with a question
// before an existing name is given to another device.
#include <QWidget>

#include <functional>

class QComboBox;
class QTableWidget;

namespace kelvane::shell {

class PortsWindow final : public QWidget {
    Q_OBJECT
  public:
    // `confirm` asks before a COM name is taken from where it points now; the default asks the
    // technician in a box.
    explicit PortsWindow(QWidget* parent = nullptr, std::function<bool(const QString&)> confirm = {});

    void reload();
    // Gives the selected device the COM name chosen in the list beside it.
    void assignSelected();

  private:
    QTableWidget* table_;
    QComboBox* comName_;
    std::function<bool(const QString&)> confirm_;
};

} // namespace kelvane::shell
