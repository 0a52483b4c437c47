import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";

// The page's Content-Security-Policy, the same the application sends with every answer: its own
// files only, images also as data: addresses, style elements allowed (the row icons' one). Only
// the built page carries it: the development server injects inline scripts of its own.
const PAGE_POLICY =
  "default-src 'self'; connect-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'";

function pagePolicy(): Plugin {
  return {
    name: "corvane-page-policy",
    apply: "build",
    transformIndexHtml: () => [
      { tag: "meta", attrs: { "http-equiv": "Content-Security-Policy", content: PAGE_POLICY }, injectTo: "head-prepend" },
    ],
  };
}

// The application embeds the built files and serves them from its own scheme, so every
// reference in index.html is relative and every asset name carries a content hash.
export default defineConfig({
  plugins: [react(), pagePolicy()],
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
