# The demo's catalogue, shared by the demo installation and the many-stores
# benchmark. Source it, then call its functions.

# KEY TEXT -> the stored form that the updater unscrambles.
scramble() {
  /usr/bin/python3 -c 'import sys; k=int(sys.argv[1]); print(str(k) + "".join(chr((ord(c) + 3 * k) % 256) for c in sys.argv[2]))' "$1" "$2"
}

# SOCKET FTP_PASSWORD: on the MariaDB server at SOCKET, the catalogue
# sistema_my (the released scripts, one not yet released, and the stored FTP
# password) and the payroll companies sismult_folha (one head office).
make_demo_catalogue() {
  mariadb --no-defaults -uroot --socket="$1" <<SQL
CREATE DATABASE sistema_my CHARACTER SET latin1;
CREATE TABLE sistema_my.scripts (programa VARCHAR(20) NOT NULL, versao VARCHAR(10) NOT NULL,
  data DATE, texto LONGTEXT NOT NULL, liberado CHAR(1), PRIMARY KEY (programa, versao));
CREATE TABLE sistema_my.principal (senha_ftp VARCHAR(60));
INSERT INTO sistema_my.principal VALUES ('$(scramble 2 "$2")');
INSERT INTO sistema_my.scripts VALUES
 ('LUMOFILIAIS', '0001', '2026-11-02',
  'CREATE TABLE CORES (ID INTEGER NOT NULL, NOME VARCHAR(40));\r\nINSERT INTO CORES VALUES (1, ''Azul'');\r\nCOMMIT WORK;', 'S'),
 ('LUMOFILIAIS', '0002', '2026-11-20',
  '/* tamanhos da grade */\r\nCREATE TABLE TAMANHOS (ID INTEGER NOT NULL, SIGLA VARCHAR(4));\r\nINSERT INTO TAMANHOS VALUES (1, ''P'');\r\nINSERT INTO TAMANHOS VALUES (2, ''M'');', 'S'),
 ('LUMOFILIAIS', '0003', '2026-12-10', 'CREATE TABLE AINDA_NAO (ID INTEGER);', 'N'),
 ('LUMOMATRIZ', '0001', '2026-11-05',
  'ALTER TABLE TOTAL_FAT ADD ANO INTEGER;\r\nCOMMIT WORK;', 'S');
CREATE DATABASE sismult_folha CHARACTER SET latin1;
CREATE TABLE sismult_folha.EMPRESAS (NUMERO INTEGER, dir_sist VARCHAR(100), executa VARCHAR(60),
  cam_pri VARCHAR(60), LUMO_COM_COR_TAM CHAR(1));
INSERT INTO sismult_folha.EMPRESAS VALUES (1, 'C:\\\\Lumo\\\\Matriz', 'TeceloLoja.exe', 'MATRIZ', 'N');
SQL
  # The run reports every store sends (the demo's user is the administrator).
  mariadb --no-defaults -uroot --socket="$1" sistema_my <"$(dirname "${BASH_SOURCE[0]}")/../fleet/atualizacoes.sql"
}
