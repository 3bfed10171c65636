/*
 * Turns a store error into the three texts shown when the store cannot open: a single line, a
 * heading and a body.
 */
#include "core/app/StoreOpenFailure.h"

#include <glibmm/ustring.h>

#include "base/Translation.h"
#include "core/store/StoreError.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

StoreOpenFailure StoreOpenFailure::from(const StoreError& error,
                                        const std::filesystem::path& storeFile) {
    // Only the body runs the description and path through visibleLineText and visibleNameText; the
    // line quotes the description unchanged.
    return {compose(_("Could not open the Quorvel data store: %1"), {error.description()}),
            _("Could Not Open the Quorvel Data Store"),
            compose(_("%1\n\nQuorvel keeps its hosts and snippets in %2 and can’t "
                      "start without them."),
                    {visibleLineText(error.description()), visibleNameText(storeFile.string())})};
}

}  // namespace quorvel
