/*
 * Gives the static `Instance` its one definition for the program.
 */
#include "webpages/page_button_highlights.h"

namespace sculptora {

platform::WeakInterface<PageButtonHighlights> PageButtonHighlights::Instance;

}  // namespace sculptora
