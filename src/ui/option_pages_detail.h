// Inside the option pages: what their files share. Not for use outside
// ui/option_pages*.cpp.
#pragma once

#include "ui/option_pages.h"

#include <cstdint>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace option_pages_detail {

// A control's value to the field (Save) or the field's to the control (Load).
void ExchangeCheck(bvExchange direction, QCheckBox* box, bool& field);
void ExchangeChoice(bvExchange direction, QButtonGroup* group, std::int32_t& field);
void ExchangeText(bvExchange direction, QLineEdit* edit, std::u16string& field);
// A path may be typed the host's way ("/var/log/x.bul"); it is kept the
// program's way, as runs read it.
void ExchangePath(bvExchange direction, QLineEdit* edit, std::u16string& field);
// A number is taken only when the text starts with a digit; otherwise the
// field keeps its value.
void ExchangeNumber(bvExchange direction, QLineEdit* edit, std::int32_t& field);

// A title in the larger bold font.
QLabel* Heading(const QString& text, QWidget* parent);
// A page: its title in the larger font on top, the controls below.
QVBoxLayout* PageLayout(bvOptionGroup* page);
void EndPage(bvOptionGroup* page);

} // namespace option_pages_detail
