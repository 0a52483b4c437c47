import { memo } from "react";
import { Search } from "lucide-react";
import { findAnswerCurrent, type FindState } from "../workspace/state";
import type { Workspace } from "../workspace/workspace";
import { FIND_FIELD_ID, FIND_RESULTS_ID, findOptionId, handleFindKey } from "./findKeys";

interface FindFieldProps {
  find: FindState;
  // The scan whose tree is on screen.
  shownScanId: string | null;
  // A finished scan is on screen: there is a tree to search.
  ready: boolean;
  workspace: Workspace;
}

// The search field of the toolbar. It controls the results list that replaces the table, and
// names the highlighted result, so the keys never leave the field.
export const FindField = memo(function FindField({ find, shownScanId, ready, workspace }: FindFieldProps) {
  const showing = ready && find.open && find.query !== "";
  // An earlier text's results, left in view while the new one is searched, have no highlight.
  const highlighted = showing && findAnswerCurrent(find, shownScanId) && find.items.length > 0;
  return (
    <div className="find-field" role="search">
      <Search size={15} aria-hidden="true" />
      <input
        id={FIND_FIELD_ID}
        type="text"
        role="combobox"
        aria-label="Find by name"
        aria-autocomplete="list"
        aria-expanded={showing}
        aria-controls={showing ? FIND_RESULTS_ID : undefined}
        aria-activedescendant={highlighted ? findOptionId(find.highlight) : undefined}
        placeholder={ready ? "Find by name" : "Find by name after a scan"}
        title="Find by name (Ctrl+F): a part of the name, or a pattern such as *.iso"
        value={find.query}
        disabled={!ready}
        spellCheck={false}
        autoComplete="off"
        onChange={(event) => workspace.setFindQuery(event.target.value)}
        onFocus={() => workspace.openFind()}
        onKeyDown={(event) => {
          if (event.altKey || event.ctrlKey || event.metaKey) return;
          if (handleFindKey(workspace, event.key, true)) {
            event.preventDefault();
            event.stopPropagation();
          }
        }}
      />
    </div>
  );
});
