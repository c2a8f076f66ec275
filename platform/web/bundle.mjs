// Builds the page's scripts and style sheet for the site: every script that
// index.html names becomes one minified bundle, with the WebAssembly
// module's loader (what it loads only when asked, such as the GIF encoder,
// split off into files of their own), the style sheets are minified into
// the page, and index.html goes to the site naming the bundle.
//
//   node bundle.mjs PAGE_DIR SITE_DIR NODE_MODULES LIST
//
// PAGE_DIR holds index.html and the files it names, as the build gathered
// them; NODE_MODULES is where esbuild and the page's npm libraries are;
// LIST is written with the names of the files made in SITE_DIR, one a line,
// and the files of the run before that are not made again are removed.
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [pageDir, siteDir, nodeModules, listFile] = process.argv.slice(2);
if (listFile === undefined) {
  console.error("usage: node bundle.mjs PAGE_DIR SITE_DIR NODE_MODULES LIST");
  process.exit(2);
}
const esbuild = createRequire(path.join(nodeModules, "package.json"))("esbuild");

const html = fs.readFileSync(path.join(pageDir, "index.html"), "utf8");

// The scripts index.html names: in script elements, and as the modules its
// inline scripts import. A script that is not among the page's files stays
// as it is.
const isPageFile = (name) => fs.existsSync(path.join(pageDir, name));
const scriptTag = /<script\b([^>]*)\bsrc="([^"]+)"([^>]*)><\/script>\n?/g;
const scripts = [...html.matchAll(scriptTag)]
  .map((m) => ({ tag: m[0], src: m[2], module: /\btype="module"/.test(m[1] + m[3]) }))
  .filter((s) => isPageFile(s.src));
// An inline script names a module as a string ("./page.js" to import(), or
// "page.js" for the src of a script element it adds).
const inlineImport = /(["'])((?:\.\/)?[\w./-]+\.m?js)\1/g;
const inlineScript = /<script\b(?![^>]*\bsrc=)[^>]*>[\s\S]*?<\/script>/g;
const imported = [...new Set([...html.matchAll(inlineScript)].flatMap(([text]) =>
  [...text.matchAll(inlineImport)].map((m) => path.normalize(m[2])).filter(isPageFile)))];
if (scripts.length === 0 && imported.length === 0) {
  console.error(`bundle.mjs: ${pageDir}/index.html names none of the page's scripts`);
  process.exit(1);
}

// What the page's modules import and the build makes elsewhere, the
// WebAssembly module's loader above all, comes from the site, where the
// build links it: the bundle holds it too, so that the page needs no second
// script before it can start. Whatever is in neither place stays an import.
const builtElsewhere = {
  name: "built-elsewhere",
  setup(build) {
    build.onResolve({ filter: /^\.\.?\// }, (args) => {
      const file = path.resolve(args.resolveDir, args.path);
      if (!file.startsWith(pageDir + path.sep) || fs.existsSync(file)) return undefined;
      const built = path.join(siteDir, path.relative(pageDir, file));
      return fs.existsSync(built) ? { path: built } : { path: args.path, external: true };
    });
  },
};

const common = {
  bundle: true,
  splitting: true,
  format: "esm",
  minify: true,
  outdir: siteDir,
  entryNames: "[name]-[hash]",
  chunkNames: "[name]-[hash]",
  nodePaths: [nodeModules],
  plugins: [builtElsewhere],
  metafile: true,
  logLevel: "warning",
  // The GIF writer's own CommonJS export sits in a try that fails quietly
  // in a module, where its ES export serves instead.
  logOverride: { "commonjs-variable-in-esm": "silent" },
};

// Plain scripts share one scope, in the order the page loads them: joined
// into one entry, they keep it. Modules are entries of their own.
const plain = scripts.filter((s) => !s.module);
const modules = [...scripts.filter((s) => s.module).map((s) => s.src), ...imported];
const entryPoints = modules.map((src) => path.join(pageDir, src));
const joinedDir = path.join(path.dirname(listFile), "page-joined");
const joinedEntry = path.join(joinedDir, "page.js");
if (plain.length > 0) {
  fs.mkdirSync(joinedDir, { recursive: true });
  const joined = plain
    .map((s) => `// ${s.src}\n${fs.readFileSync(path.join(pageDir, s.src), "utf8")}\n;\n`)
    .join("");
  fs.writeFileSync(joinedEntry, joined);
  entryPoints.unshift(joinedEntry);
}
const result = await esbuild.build({ ...common, entryPoints });

const made = Object.keys(result.metafile.outputs).map((file) => path.relative(siteDir, file));
// Each entry's bundle, by the file it was made from.
const bundleOf = new Map(
  Object.entries(result.metafile.outputs)
    .filter(([, output]) => output.entryPoint !== undefined)
    .map(([file, output]) => [path.resolve(output.entryPoint), path.relative(siteDir, file)]),
);

// The style sheets, minified into the page itself: the page is drawn only
// once they are there, and a file of their own would cost the page one more
// round trip before it is.
const sheetTag = /<link\b[^>]*\brel="stylesheet"[^>]*\bhref="([^"]+)"[^>]*>/g;
const sheets = new Map();
for (const [tag, href] of html.matchAll(sheetTag)) {
  const css = fs.readFileSync(path.join(pageDir, href), "utf8");
  const { code } = await esbuild.transform(css, { loader: "css", minify: true });
  sheets.set(tag, `<style>${code.trim()}</style>`);
}

// The bundle where the first script stood: as a module, run once the page
// has been read, as the scripts at the end of the page were. An inline
// script imports the bundle of the module it imported.
let placed = false;
const bundled = html
  .replace(sheetTag, (tag) => sheets.get(tag))
  .replace(scriptTag, (tag) => {
    const script = scripts.find((s) => s.tag === tag);
    if (script === undefined) return tag;
    if (script.module) return `<script type="module" src="${bundleOf.get(path.join(pageDir, script.src))}"></script>\n`;
    if (placed) return "";
    placed = true;
    return `<script type="module" src="${bundleOf.get(joinedEntry)}"></script>\n`;
  })
  .replace(inlineScript, (text) =>
    text.replace(inlineImport, (literal, quote, src) =>
      isPageFile(src)
        ? `${quote}${src.startsWith("./") ? "./" : ""}${bundleOf.get(path.join(pageDir, src))}${quote}`
        : literal,
    ),
  );
fs.writeFileSync(path.join(siteDir, "index.html"), bundled);
made.push("index.html");

let before = [];
try {
  before = fs.readFileSync(listFile, "utf8").split("\n").filter(Boolean);
} catch {
  // The first build.
}
for (const name of before) {
  if (!made.includes(name)) fs.rmSync(path.join(siteDir, name), { force: true });
}
fs.writeFileSync(listFile, made.join("\n") + "\n");
