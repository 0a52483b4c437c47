// What the toolbar's rescan does: a walk walks the folder again, a scan file is read again.
export function rescanLabel(imported: boolean): string {
  return imported ? "Read file again" : "Scan again";
}

export const REFRESH_CHANGED_LABEL = "Refresh changed folders";
export const REFRESH_CHANGED_TITLE = "Walk again only the folders that changed since the scan (items moved to the trash)";
