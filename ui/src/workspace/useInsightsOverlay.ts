import { useCallback, useEffect, useState } from "react";

// Whether the inspector is shown over the table in a window too narrow for it beside the table
// (below 1100 px), and the toggle of the toolbar's "Show insights". Escape closes it before it
// does anything else (the map's own Escape goes up a level); choosing one of its items closes it.
export function useInsightsOverlay(): [boolean, () => void] {
  const [open, setOpen] = useState(false);
  const toggle = useCallback(() => setOpen((shown) => !shown), []);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      const toggleShown = document.querySelector(".insights-toggle");
      if (!toggleShown || getComputedStyle(toggleShown).display === "none") return;
      event.preventDefault();
      setOpen(false);
    };
    // Choosing one of its items shows that item in the table beneath: the panel gives it room.
    const onClick = (event: MouseEvent) => {
      if (event.target instanceof Element && event.target.closest(".inspector button.insight-row")) setOpen(false);
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("click", onClick);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("click", onClick);
    };
  }, [open]);
  return [open, toggle];
}
