#pragma once
// Digital panel readout: a number in fixed point followed by its units.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace kelvane::widgets {

class NumericReadout : public QWidget {
    Q_OBJECT
  public:
    explicit NumericReadout(QWidget* parent = nullptr);

    void setPrecision(int decimals);
    int precision() const { return precision_; }
    void setUnitsText(const QString& units);
    QString unitsText() const { return units_; }
    // Limits apply only while at least one of them is non-zero.
    void setValueMin(double min);
    void setValueMax(double max);
    void setTextColor(const QColor& colour);
    void setBackground(const QColor& colour);

    void SetValue(double value);
    double value() const { return value_; }
    // What the readout shows, e.g. "23.5℃".
    QString text() const;
    static QString format(double value, int precision, const QString& units, double valueMin,
                          double valueMax);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    int precision_ = 1;
    QString units_;
    double valueMin_ = 0.0, valueMax_ = 0.0;
    double value_ = 0.0;
    QString shown_;
    QColor textColor_{0, 255, 64};
    QColor background_{16, 20, 18};
    struct Fit {
        QString text;
        QSize size;
        QFont font;
        int pixels = 0;
    };
    Fit fit_; // the text size that fits, for the text, widget size and face it was found for
};

} // namespace kelvane::widgets
