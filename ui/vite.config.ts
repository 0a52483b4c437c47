import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The application embeds the built files and serves them from its own scheme, so every
// reference in index.html is relative and every asset name carries a content hash.
export default defineConfig({
  plugins: [react()],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsDir: "assets",
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
  },
});
