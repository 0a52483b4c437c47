export const RESULTS_GRID_ID = "results-grid";

// Moves the focus to the results table once the page has drawn it (it may just be coming back
// in place of the search results). Without a table, the field that had the focus lets it go.
export function focusResultsGrid(): void {
  requestAnimationFrame(() => {
    const grid = document.getElementById(RESULTS_GRID_ID);
    if (grid && grid.tabIndex >= 0) grid.focus();
    else if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  });
}
