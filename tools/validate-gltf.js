#!/usr/bin/env node
// Runs the reference glTF validator on one .gltf or .glb file (with its buffer and images beside
// it) and prints one line of JSON: {"errors": N, "warnings": N, "messages": [...]} where messages
// lists the errors as "code: message (pointer)". Exit code 0 without errors, 1 with, 2 when the file
// cannot be read or validated.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const file = process.argv[2];
if (!file) {
  console.error('usage: validate-gltf.js FILE');
  process.exit(2);
}
let bytes;
try {
  bytes = fs.readFileSync(file);
} catch (e) {
  console.error(String(e));
  process.exit(2);
}
validator.validateBytes(new Uint8Array(bytes), {
  uri: path.basename(file),
  maxIssues: 100,
  externalResourceFunction: (uri) => new Promise((resolve, reject) => {
    fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (err, data) => {
      if (err) reject(String(err)); else resolve(new Uint8Array(data));
    });
  }),
}).then((report) => {
  const issues = report.issues;
  const messages = issues.messages.filter((m) => m.severity === 0)
    .map((m) => `${m.code}: ${m.message} (${m.pointer || ''})`);
  console.log(JSON.stringify({errors: issues.numErrors, warnings: issues.numWarnings, messages}));
  process.exit(issues.numErrors === 0 ? 0 : 1);
}).catch((e) => {
  console.error(String(e));
  process.exit(2);
});
