import type { BackendClient } from "../../client/client";
import type { ErrorsPage } from "../../client/types";
import type { WorkspaceStore } from "../store";

export const ERRORS_PAGE_LIMIT = 5000;

// The paths the shown scan could not read, asked for a page at a time.
export class ScanErrors {
  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
  ) {}

  async page(offset: number, limit: number): Promise<ErrorsPage | null> {
    const { scanId } = this.store.getState();
    if (scanId === null) return null;
    return this.client.getErrors(scanId, offset, limit);
  }

  // Every unreadable path of the shown scan as text, one "path: message" line each.
  async text(): Promise<string> {
    const lines: string[] = [];
    for (let offset = 0; ; offset += ERRORS_PAGE_LIMIT) {
      const page = await this.page(offset, ERRORS_PAGE_LIMIT);
      if (page === null) break;
      for (const error of page.items) lines.push(`${error.path}: ${error.message}`);
      if (page.items.length === 0 || offset + page.items.length >= page.total) break;
    }
    return lines.join("\n");
  }
}
