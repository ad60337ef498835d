#pragma once
// The Ports window: the serial devices of this machine with their details and COM names; on Linux a
// device gets a COM name here (the alias link, pointing at its stable by-id path), with a question
// before an existing name is given to another device. Below them the network lines: a COM name
// that reaches a serial device server (rtu-tcp) or a Modbus TCP gateway (modbus-tcp) at a host and
// port is created, changed or removed here (its alias file). Beside them every COM name of the ports
// folder, with where it leads and whether it opens now: also those that lead to no listed device (a
// pseudo-terminal such as the simulator's, a link whose target has gone).
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace kelvane::shell {

class PortsWindow final : public QWidget {
    Q_OBJECT
  public:
    // `confirm` asks before a COM name is taken from where it points now; the default asks the
    // technician in a box.
    // `warn` tells why something could not be done; the default shows a box.
    explicit PortsWindow(QWidget* parent = nullptr, std::function<bool(const QString&)> confirm = {},
                         std::function<void(const QString&)> warn = {});

    void reload();
    // Gives the selected device the COM name chosen in the list beside it.
    void assignSelected();
    // Names the network line of the fields (COM name, kind, host, port) by its COM name.
    void saveNetworkLine();
    // Removes the network line of the COM name in the fields.
    void removeNetworkLine();

  private:
    void showNetworkLine(int row);

    QTableWidget* table_;
    QTableWidget* names_;
    QComboBox* comName_;
    QTableWidget* lines_;
    QComboBox* lineCom_;
    QComboBox* lineKind_;
    QLineEdit* lineHost_;
    QSpinBox* linePort_;
    std::function<bool(const QString&)> confirm_;
    std::function<void(const QString&)> warn_;
};

} // namespace kelvane::shell
