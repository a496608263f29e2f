#include "Updater/QXUpdate.hpp"

namespace qx {

QXUpdate::PresentNotice QXUpdate::presentNotice;
QXUpdate::PresentConfirm QXUpdate::presentConfirm;

}  // namespace qx
