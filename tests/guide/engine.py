"""The installer engine as the checks use it: scripts compiled by makensis
against the build's own tamberlo.dll and include folder, the installers run
under Wine, and the results the scripts' checked lines wrote read back.

A checked script writes its results with the checker's own macro
`_check_put KEY VALUE` (from the prelude below, included before the script):
it appends the line KEY<TAB>VALUE to the file ${_CHECK_OUT} (by default
checked.txt beside the installer), keeping the error flag as it was, and uses
only the checker's own variables ($_check_...), so that no register or stack
entry a script uses changes.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import tempfile

from guide_reader import CheckError

INSTALL = 'scripts/install-deps.sh installs it'


# The engine builds: makensis's options that select each, how the results
# file is written, and the encoding it is read in. An ANSI installer writes
# the system code page: 1252 under the project's Wine prefix.
BUILDS = {
    'x86-ansi': (['-XUnicode false'], 'FileWrite', 'cp1252'),
    'x86-unicode': ([], 'FileWriteUTF16LE', 'utf-16-le'),
    'amd64-unicode': (['-XTarget amd64-unicode'], 'FileWriteUTF16LE', 'utf-16-le'),
}

PRELUDE = r'''; The checker's own variables and its result line (see engine.py).
Var _check_handle
Var _check_flag
Var _check_value
!ifndef _CHECK_OUT
  !define _CHECK_OUT "$EXEDIR\checked.txt"
!endif
!macro _check_put KEY VALUE
  StrCpy $_check_flag 0
  IfErrors 0 +2
  StrCpy $_check_flag 1
  FileOpen $_check_handle "${_CHECK_OUT}" a
  FileSeek $_check_handle 0 END
  @WRITE@ $_check_handle "${KEY}$\t${VALUE}$\r$\n"
  FileClose $_check_handle
  ClearErrors
  StrCmp $_check_flag 0 +2
  SetErrors
!macroend
'''


def nsis_text(text):
    """TEXT as a quoted script text that the engine reads back as TEXT."""
    return '"' + text.replace('$', '$$').replace('"', '$\\"').replace('\t', '$\\t') + '"'


class Engine:
    """makensis for one engine build with the build's module and an include
    folder; Wine (the emulator command) for the installers."""

    def __init__(self, build, plugins, include, work, emulator, jobs=4):
        if build not in BUILDS:
            raise CheckError(f'the engine build {build!r} is none of {", ".join(BUILDS)}')
        self.build, self.include, self.work, self.emulator = build, include, work, emulator
        self.options, self.write_command, self.encoding = BUILDS[build]
        self.plugins = plugins
        self.jobs = jobs
        self.compiles = 0
        self.starts = 0
        self.restarts = 0
        if shutil.which('makensis') is None:
            raise CheckError(f'makensis, the engine\'s compiler, is missing (Debian\'s nsis: {INSTALL})')
        if not os.path.isfile(os.path.join(plugins, 'tamberlo.dll')):
            raise CheckError(f'no tamberlo.dll in {plugins}: build the preset first')
        if not emulator or shutil.which(emulator[0]) is None:
            raise CheckError(f'the Wine runner {emulator[:1]} is missing')
        if shutil.which('wine') is None:
            raise CheckError(f'wine is missing ({INSTALL})')
        os.makedirs(work, exist_ok=True)
        self.prelude = os.path.join(work, 'check_prelude.nsh')
        with open(self.prelude, 'w', encoding='utf-8-sig') as f:
            f.write(PRELUDE.replace('@WRITE@', self.write_command))

    def folder(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def compile(self, folder, name, lines, warnings_are_errors=False, prelude=True, defines=()):
        """Compiles LINES (written as NAME.nsi in FOLDER, UTF-8 with a BOM)
        into FOLDER/NAME.exe; on failure a CheckError with makensis's output
        and, if it names one, the script's line (see error_line)."""
        script = os.path.join(folder, name + '.nsi')
        with open(script, 'w', encoding='utf-8-sig') as f:
            f.write(''.join(line + '\n' for line in lines))
        exe = os.path.join(folder, name + '.exe')
        command = (['makensis', '-V2', '-NOCD'] + (['-WX'] if warnings_are_errors else []) + self.options +
                   [f'-X!addplugindir /{self.build} "{self.plugins}"', f'-X!addincludedir "{self.include}"'] +
                   [f'-X!define {define}' for define in defines] +
                   ([f'-X!include "{self.prelude}"'] if prelude else []) + [script, f'-XOutFile "{exe}"'])
        # -X after the script is read after it: the last OutFile counts.
        done = subprocess.run(command, capture_output=True, text=True, encoding='utf-8', errors='replace',
                              cwd=folder)
        self.compiles += 1
        if done.returncode != 0 or not os.path.isfile(exe):
            output = (done.stdout + done.stderr).strip()
            found = re.search(r'on line (\d+)', output)
            raise CompileError(output, int(found.group(1)) if found else None)
        return exe

    def run(self, exe, arguments=(), timeout=300):
        """(exit status, output) of EXE under Wine. Files, not pipes: Wine may
        leave its own processes behind, holding what they inherited open.

        Under Wine, with several installers starting at once, an installer or
        uninstaller that calls a plug-in now and then ends at its start with
        exit status 2, or more rarely 1, and no output, having run nothing (5
        of 268 runs at worst, 4 at once; 2 and 1 of 300 at 24 at once, where
        the same run alone passed 40 times in 40): such a run is started
        again, at most twice, and counted. A run that fails so every time
        still fails; one that ends so after writing results has written them
        twice when it ends, which the checks see."""
        for attempt in range(3):
            with tempfile.TemporaryFile() as out:
                try:
                    status = subprocess.run(self.emulator + [exe] + list(arguments), stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=out, timeout=timeout).returncode
                except subprocess.TimeoutExpired:
                    raise CheckError(f'{os.path.basename(exe)} {" ".join(arguments)} did not end in {timeout} s')
                out.seek(0)
                output = out.read().decode('utf-8', 'replace')
            self.starts += 1
            if status not in (1, 2) or output.strip():
                break
            self.restarts += 1
        return status, output

    def run_all(self, runs):
        """Runs each (exe, arguments) under Wine, at most self.jobs at once;
        their (status, output) in the same order."""
        with concurrent.futures.ThreadPoolExecutor(self.jobs) as pool:
            return list(pool.map(lambda run: self.run(*run), runs))

    def results(self, path):
        """The lines a checked run wrote: (KEY, [FIELDS]) in the order written."""
        if not os.path.isfile(path):
            return []
        with open(path, 'rb') as f:
            text = f.read().decode(self.encoding)
        lines = text.split('\r\n')
        if lines[-1] != '':
            raise CheckError(f'{path}: a results file that does not end with a whole line')
        return [(line.split('\t')[0], line.split('\t')[1:]) for line in lines[:-1]]


class CompileError(CheckError):
    def __init__(self, output, line):
        super().__init__(output)
        self.output, self.line = output, line
