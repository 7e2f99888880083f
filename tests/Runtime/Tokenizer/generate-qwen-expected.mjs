// Regenerates qwen-expected.json: the ids the JavaScript reference tokenizer (@lenml/tokenizers)
// gives for every text of qwen-corpus.json, without template tokens.
// Run once, outside the repository:
//   mkdir /tmp/tokref && cd /tmp/tokref && npm install @lenml/tokenizers@3.7.2
//   NODE_PATH=/tmp/tokref/node_modules node tests/Runtime/Tokenizer/generate-qwen-expected.mjs MODEL_DIR
// where MODEL_DIR holds tokenizer.json and tokenizer_config.json (fetch-qwen-tokenizer.sh).
import { createRequire } from "node:module";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(join(process.env.NODE_PATH ?? process.cwd(), "x.js"));
const { TokenizerLoader } = require("@lenml/tokenizers");

const here = dirname(fileURLToPath(import.meta.url));
const modelDir = process.argv[2];
if (!modelDir) {
  console.error("usage: generate-qwen-expected.mjs MODEL_DIR");
  process.exit(2);
}
const tokenizer = TokenizerLoader.fromPreTrained({
  tokenizerJSON: JSON.parse(readFileSync(join(modelDir, "tokenizer.json"), "utf8")),
  tokenizerConfig: JSON.parse(readFileSync(join(modelDir, "tokenizer_config.json"), "utf8")),
});
const corpus = JSON.parse(readFileSync(join(here, "qwen-corpus.json"), "utf8"));
const expected = corpus.map((text) => ({ text, ids: tokenizer.encode(text, { add_special_tokens: false }) }));
writeFileSync(join(here, "qwen-expected.json"), JSON.stringify(expected, null, 0).replace(/\},\{/g, "},\n{") + "\n");
console.log(`wrote ${expected.length} cases`);
