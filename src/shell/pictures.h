#pragma once
// The decorative pictures of the real-time page, drawn rather than loaded.
#include <QPixmap>
#include <QSize>

namespace kelvane::shell {

QPixmap FanPicture(int side);           // a five-bladed fan, transparent around it
QPixmap CompressorPicture(QSize size);  // a scroll compressor body, transparent around it
QPixmap SwitchPlatePicture(QSize size); // the brushed plate behind the compressor's rotary switch

} // namespace kelvane::shell
