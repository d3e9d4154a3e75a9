import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["build*/", "node_modules/", "e2e/artifacts/", "fuzz/", "bench/results/"] },
  js.configs.recommended,
  {
    // The shipped client: ES modules in the page.
    files: ["assets/**/*.js"],
    ignores: ["assets/rules/**"],
    languageOptions: { ecmaVersion: "latest", sourceType: "module", globals: globals.browser },
  },
  {
    // The rules run unchanged under Node too: no page globals for them.
    files: ["assets/rules/**/*.js"],
    languageOptions: { ecmaVersion: "latest", sourceType: "module", globals: globals["shared-node-browser"] },
  },
  {
    // Node's test runner; the pure modules they load are the client's own.
    files: ["tests/client/**/*.{js,mjs}"],
    languageOptions: { ecmaVersion: "latest", sourceType: "module", globals: globals.node },
  },
  {
    // Browser tests run in Node, but the callbacks they hand to the page run in it.
    files: ["e2e/**/*.{js,mjs}", "bench/**/*.{js,mjs}"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
      globals: { ...globals.node, ...globals.browser },
    },
  },
  {
    files: ["eslint.config.js"],
    languageOptions: { sourceType: "module", globals: globals.node },
  },
];
